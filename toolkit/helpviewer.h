// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QStringList>

#include <cstdint>

class QWidget;

// The help viewer: compiled HTML help files (.chm) shown in windows of their
// own, each with a text browser that reads only from its file.

// The commands of HtmlHelp.
inline constexpr uint32_t HH_DISPLAY_TOPIC = 0x0000;
inline constexpr uint32_t HH_CLOSE_ALL = 0x0012;

// The window that stands for the whole desktop: help windows opened for it
// belong to no window of the program.
QWidget* GetDesktopWindow();

// HH_DISPLAY_TOPIC opens file at its default topic, in a new window or in the
// one already showing it, and returns that window; a file that cannot be found
// or read is reported in a message box and gives nullptr. A name without a
// folder is looked for in helpFolders(). HH_CLOSE_ALL closes every help window.
QWidget* HtmlHelp(QWidget* caller, const char* file, uint32_t command, uintptr_t data);

// Closes every help window that HtmlHelp opened.
void CloseAllHelpWindows();

// Where a help file named without a folder is looked for, in this order: the
// program's folder, the data folder of the installation the program belongs to
// (share/quendolin beside its bin folder). Never the current folder.
QStringList helpFolders();

// The help windows that are open.
QList<QWidget*> helpWindows();
