/*
 * Maps a tool image number to an icon from the application's current style by scanning a fixed
 * table of number and standard-pixmap pairs. A number with no entry yields a default-constructed,
 * null icon.
 */
#include "core/toolimages.h"

#include <QApplication>
#include <QStyle>

QIcon MainToolImage(int index)
{
    const struct {
        int index;
        QStyle::StandardPixmap pixmap;
    } images[] = {
        { ToolImage::Use, QStyle::SP_DialogApplyButton },
        { ToolImage::Cancel, QStyle::SP_DialogCancelButton },
        { ToolImage::Add, QStyle::SP_FileDialogNewFolder },
        { ToolImage::Delete, QStyle::SP_TrashIcon },
        { ToolImage::ShowDeletedUp, QStyle::SP_FileDialogListView },
        { ToolImage::ShowDeletedDown, QStyle::SP_FileDialogDetailedView },
        { ToolImage::Transfer, QStyle::SP_ArrowDown },
        { ToolImage::Renew, QStyle::SP_BrowserReload },
    };
    // A linear scan over eight entries; each number appears once, so the first match is the only
    // one.
    for (const auto& i : images)
        if (i.index == index)
            return QApplication::style()->standardIcon(i.pixmap);
    return {};
}
