#pragma once
// The main window's tool images by their number: the windows that show the main window's
// commands on their own buttons (the personnel editor's "Add", "Delete", "Renew", ...) take the
// same pictures from here.
//
//     button->setIcon(MainToolImage(ToolImage::Add));
//
// Threading: GUI thread (the pictures come from the application's style).

#include <QIcon>

namespace ToolImage {
inline constexpr int Use = 3;
inline constexpr int Cancel = 6;
inline constexpr int Add = 13;
inline constexpr int Delete = 14;
inline constexpr int ShowDeletedUp = 15;
inline constexpr int ShowDeletedDown = 16;
inline constexpr int Transfer = 17;
inline constexpr int Renew = 19;
} // namespace ToolImage

// The picture of that number; a null icon for a number the list does not hold.
QIcon MainToolImage(int index);
