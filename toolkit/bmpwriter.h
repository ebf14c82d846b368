// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QString>

// Writes a picture as a Windows BMP file: 24 bits per pixel, rows bottom-up
// and padded to four bytes, no compression, resolution 0, no colour table.
//
// Where it can, the file appears only when it is complete: the bytes go to a
// temporary file beside it, which then replaces the target, so a failed write
// leaves an earlier file as it was. An existing file is written in place
// instead where such a replacement would change it in another way or cannot be
// made: a file with a second hard link, a file whose owner the new file could
// not keep, a folder that takes no new file or no renaming, and anything that
// is not a plain file. In place, the picture's full size is reserved before
// the old content is touched, so a full disk leaves that file as it was too
// (on file systems that can reserve space). A symbolic link keeps pointing at
// its file, and the file keeps its permissions. A target that exists but may
// not be written is left alone.
//
// Throws EFCreateError ("Datei "<absolute name>" kann nicht erstellt werden.
// <reason>") when the file cannot be created; EWriteError ("Das Bild wurde
// nicht gespeichert, die Datei "<absolute name>" ist unverändert. <reason>",
// or "… wurde nicht angelegt. <reason>" where there was none) when the picture
// could not be written but nothing was touched, and EWriteError
// ("Stream-Schreibfehler") when writing in place fails after all.
void saveBmp(const QImage& picture, const QString& fileName);
