#include "decode/picture_type.h"

#include <QFileInfo>

namespace decode {

namespace {

struct TypeList {
    int type;
    const char* list;  // every entry framed by commas
};

// Searched in this order: jng and j2c also stand in the "other" list but belong to their own type.
constexpr TypeList kLists[] = {
    {kBmp, ",bmp,dib,"},
    {kJpeg, ",jpg,jpeg,jfif,jpe,"},
    {kGif, ",gif,"},
    {kTiff, ",tiff,tif,"},
    {kPng, ",png,"},
    {kIco, ",ico,"},
    {kPsd, ",psd,"},
    {kTga, ",tga,"},
    {kOxo, ",oxo,"},
    {kWmf, ",wmf,"},
    {kEmf, ",emf,"},
    {kJng, ",jng,"},
    {kJ2c, ",j2c,"},
    {kCameraRaw,
     ",3fr,arw,bay,bmq,cap,cine,cr2,crw,cs1,dc2,dcr,drf,dsc,dng,erf,fff,ia,iiq,k25,kc2,kdc,mdc,mef,mos,mrw,"
     "nef,nrw,orf,pef,ptx,pxn,qtk,raf,raw,rdc,rw2,rwl,rwz,sr2,srf,srw,sti,x3f,"},
    {kOtherPicture,
     ",cut,dds,exr,g3,hdr,iff,lbm,j2k,j2c,jng,jp2,jxr,wdp,hdp,koa,pcd,pcx,pfm,pct,pict,pic,pbm,pgm,ppm,ras,"
     "sgi,rgb,rgba,bw,wap,wbmp,wbm,webp,xbm,xpm,"
     // The pictures phones and cameras make today, read by the last-chance decoder, and
     // drawings, which Qt's SVG reader draws at the size of the screen.
     "heic,heif,avif,jxl,svg,"},
};

// The extension as the shell finds it: the text after the last dot of the file name,
// provided no blank follows that dot.
QString ExtensionOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return {};
    const QString ext = name.mid(dot + 1);
    if (ext.contains(QLatin1Char(' '))) return {};
    return ext;
}

}  // namespace

int GetPictureType(const QString& path) {
    const QString ext = ExtensionOf(path);
    // A comma inside the extension would match across two entries ("jpg,jpeg"): not a type.
    if (ext.isEmpty() || ext.contains(QLatin1Char(','))) return kNotPicture;
    const QString framed = QLatin1Char(',') + ext + QLatin1Char(',');
    for (const TypeList& l : kLists)
        if (QLatin1String(l.list).contains(framed, Qt::CaseInsensitive)) return l.type;
    return kNotPicture;
}

}  // namespace decode
