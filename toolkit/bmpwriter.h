// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QString>

// Writes a picture as a Windows BMP file: 24 bits per pixel, rows bottom-up
// and padded to four bytes, no compression, resolution 0, no colour table.
//
// The file appears only when it is complete: the bytes go to a temporary file
// beside it, which then replaces the target, so a failed write leaves an
// earlier file as it was. A target that exists but may not be written is not
// replaced.
//
// Throws EFCreateError ("Datei "<absolute name>" kann nicht erstellt werden.
// <reason>") when the file cannot be created, EWriteError
// ("Stream-Schreibfehler") when writing fails part-way.
void saveBmp(const QImage& picture, const QString& fileName);
