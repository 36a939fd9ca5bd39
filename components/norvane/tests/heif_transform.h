#pragma once
// Edits of heif-enc's files. Adds a transformative property (an "irot" or "imir" box) to the primary picture of a HEIF file
// written by heif-enc, which writes none: the box goes at the end of "ipco", its association into
// "ipma", the enclosing sizes grow and the "iloc" offsets into the data after the metadata move.
#include <QByteArray>

namespace norvane_test {

// "irot": `quarterTurns` counter-clockwise; "imir": `axis` 0 exchanges top and bottom, 1 left and right.
QByteArray HeifRotationBox(int quarterTurns);
QByteArray HeifMirrorBox(int axis);
// Empty when the file is not laid out as expected.
QByteArray WithHeifProperty(const QByteArray& heif, const QByteArray& propertyBox);

// The file's nclx colour description ("colr" box) set to these H.273 primaries and transfer
// (heif-enc as Debian ships it writes its defaults whatever it is told), added when there is
// none; empty when the file is not laid out as expected.
QByteArray WithColorDescription(const QByteArray& heif, int primaries, int transfer);

// heif-enc's picture (a grid of one tile) turned into a grid of `rows` x `columns` tiles, the
// grid's size grown to match, listing `listed` tiles (all of them when negative), every one the
// file's single tile. Empty when the file is not laid out as expected or a side passes 65 535.
QByteArray WithTileGrid(const QByteArray& heif, int rows, int columns, int listed = -1);

}  // namespace norvane_test
