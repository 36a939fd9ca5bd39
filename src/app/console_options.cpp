/*
 * Answers a lone version or help option on the terminal, while any other command line is turned
 * away before settings or log are touched. A match first silences the log's echo, then loads the
 * settings, because they decide the language of the texts that the print helpers write to the
 * given stream.
 */
#include "app/console_options.h"

#include "app_config.h"
#include "lang/language.h"
#include "log/my_log.h"
#include "popup_dialog/small_dialogs.h"

namespace {

void PrintLine(std::FILE* out, const QString& text) { std::fprintf(out, "%s\n", text.toUtf8().constData()); }

// "  --name   description", the descriptions in one column.
void PrintOption(std::FILE* out, const QString& name, const QString& description) {
    // The negative width pads on the right to 20 characters, so "--help" gets 14 blanks; a longer
    // name is not cut.
    PrintLine(out, QStringLiteral("  %1 %2").arg(name, -20).arg(description));
}

}  // namespace

bool AnswerConsoleOption(const QStringList& arguments, std::FILE* out, int* exitCode) {
    if (arguments.size() != 1) return false;
    const QString& option = arguments.front();
    const bool version = option == QLatin1String("--version");
    const bool help = option == QLatin1String("--help") || option == QLatin1String("-h");
    if (!version && !help) return false;
    // The settings choose the language file; reading them writes nothing, and what they log
    // stays off the answer.
    CMyLog::Instance().SetEchoToStdout(false);
    // Called for its side effect: the language has to be settled before the first text is fetched.
    CAppConfig::Instance();
    const QString name = GetLanguageText("app", "NAME");
    if (version) {
        PrintLine(out, name + QLatin1Char(' ') + DlgAbout2::VersionText());
    } else {
        PrintLine(out, GetLanguageText("CMDLINE", "USAGE"));
        PrintOption(out, GetLanguageText("CMDLINE", "ARGS"), GetLanguageText("CMDLINE", "PATH"));
        PrintOption(out, QStringLiteral("--setting"), GetLanguageText("CMDLINE", "SETTING"));
        PrintOption(out, QStringLiteral("--version"), GetLanguageText("CMDLINE", "VERSION"));
        PrintOption(out, QStringLiteral("--help"), GetLanguageText("CMDLINE", "HELP"));
    }
    std::fflush(out);
    *exitCode = 0;
    return true;
}
