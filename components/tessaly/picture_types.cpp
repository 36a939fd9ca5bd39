// GIO before Qt: its headers use the word Qt defines as a keyword.
#include <gio/gio.h>

#include "picture_types.h"

#include <QStringList>

namespace tessaly {

namespace {

// The extensions of the viewer's picture table.
constexpr const char* kViewerExtensions =
    "bmp,dib,jpg,jpeg,jfif,jpe,gif,tiff,tif,png,ico,psd,tga,wmf,emf,jng,j2c,3fr,arw,bay,bmq,cap,cine,cr2,crw,"
    "cs1,dc2,dcr,drf,dsc,dng,erf,fff,ia,iiq,k25,kc2,kdc,mdc,mef,mos,mrw,nef,nrw,orf,pef,ptx,pxn,qtk,raf,raw,"
    "rdc,rw2,rwl,rwz,sr2,srf,srw,sti,x3f,cut,dds,exr,g3,hdr,iff,lbm,j2k,jp2,jxr,wdp,hdp,koa,pcd,pcx,pfm,pct,"
    "pict,pic,pbm,pgm,ppm,ras,sgi,rgb,rgba,bw,wap,wbmp,wbm,webp,xbm,xpm,heic,heif,avif,jxl,svg";
// The file-type page's extensions, with the JPEG family and the second TIFF spelling.
constexpr const char* kDefaultViewerExtensions =
    "jpg,jpeg,jfif,jpe,gif,png,bmp,dib,tiff,tif,ico,webp,tga,psd,jp2,pcx,raw,g3,dds,cut,xbm,xpm,wmf,pfm,pcd,"
    "j2k,hdr,sgi,exr";
// One spelling per type is enough here, since IsAssociationOK asks about types, not extensions.
constexpr const char* kCommonExtensions = "jpg,png,gif,webp,bmp,tiff";

// Several extensions can share a type: jpg and jpeg lead to one image/jpeg. Extensions without a
// picture type in the installed MIME database drop out, so the result can differ between systems.
// The pieces are not trimmed, so the lists above must have no spaces around their commas.
QList<QByteArray> TypesOf(const char* extensions) {
    QList<QByteArray> types;
    for (const QString& e : QString::fromLatin1(extensions).split(',')) {
        const QByteArray type = PictureMimeType(e);
        if (!type.isEmpty() && !types.contains(type)) types.append(type);
    }
    return types;
}

}  // namespace

// The guess rests on a made-up file name alone, "a.png" for png, with no content passed. A slash
// is refused because it would turn that name into a path.
QByteArray PictureMimeType(const QString& extension) {
    if (extension.isEmpty() || extension.contains('/')) return {};
    const QByteArray name = "a." + extension.toUtf8();
    gchar* guessed = g_content_type_guess(name.constData(), nullptr, 0, nullptr);
    QByteArray mime;
    if (guessed) {
        // This is a second string of its own, so both are freed; g_free accepts null.
        gchar* m = g_content_type_get_mime_type(guessed);
        if (m) mime = m;
        g_free(m);
        g_free(guessed);
    }
    return mime.startsWith("image/") ? mime : QByteArray();
}

QList<QByteArray> ViewerMimeTypes() { return TypesOf(kViewerExtensions); }
QList<QByteArray> DefaultViewerMimeTypes() { return TypesOf(kDefaultViewerExtensions); }
QList<QByteArray> CommonMimeTypes() { return TypesOf(kCommonExtensions); }

}  // namespace tessaly
