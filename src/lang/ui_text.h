#pragma once
// Texts the program sets itself (not taken from a skin): each has a key in the language files'
// [UI_TEXT] section, and its Chinese wording built in, which cn_simp.ini repeats exactly.
// The built-in wording is shown when the current language file lacks the key.
#include <QString>

enum class UiText {
    MsgBoxOk,
    MsgBoxCancel,
    MsgBoxYes,
    MsgBoxNo,
    ContextFit,
    ContextActual,
    MissingArchive,
    AboutVersion,  // "%s" stands for the version
    AboutCopyright,
    GifNoConvert,
    GifGotIt,
    ViewSaving,
    ViewFileMissing,
    ConvertJpeg,  // the target entries of the conversion box carry their extension as "(*.ext)"
    ConvertPng,
    ConvertTiff,
    ConvertBmp,
    WelcomeSlogan,
    WelcomeOpen,
    Count
};

// The text in the current language.
QString GetUiText(UiText id);

// The language files' section, the key of one text and its built-in Chinese wording.
QString UiTextSection();
QString UiTextKey(UiText id);
QString UiTextBuiltIn(UiText id);
