// Pictures are shown as sRGB, which is what a desktop assumes of a window's
// pixels. A photo that carries another colour space (Display P3 from phones,
// Adobe RGB from cameras) in an ICC profile is converted, once it has its
// fitted size, so the conversion costs little.
#pragma once

#include <QByteArray>
#include <QImage>

// The image in sRGB: converted when it carries a colour space Qt can convert
// from (set by a reader, or from icc when that is not empty) and is not sRGB
// already. A profile Qt cannot parse, or a pixel format it cannot convert,
// leaves the pixels as they are. The result carries no other colour space.
QImage ToSRGB(QImage image, const QByteArray &icc = QByteArray());
