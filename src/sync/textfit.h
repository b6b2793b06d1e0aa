#pragma once
// Text from the cash server or the CardSystem made to fit the delivery database: cut to its
// column's width, and each character the connection's character set cannot hold replaced by a
// visible "?" (an answer's invalid UTF-8 arrives as U+FFFD and is replaced the same way), so a
// long or foreign name is stored changed instead of failing the whole row.
//
//   const TextFit f = FitText(name, 15, conn.codec());     // f.text, f.cut, f.replaced
//   const QStringList notes = FitTextColumns(ordersDS);     // every text cell of every row
//
// Threading: plain functions; the data set's thread.

#include <QString>
#include <QStringList>

class Dataset;
namespace fb {
class TextCodec;
}

inline constexpr QChar kTextFitReplacement = QLatin1Char('?');

struct TextFit {
    QString text;
    bool cut = false;    // longer than the column: its first `width` characters kept
    int replaced = 0;    // characters the character set lacks, replaced by "?"
    bool changed() const { return cut || replaced > 0; }
};

// `width` 0 or below: no limit.
TextFit FitText(const QString& text, int width, const fb::TextCodec& codec);

// What was changed in a column, for the log: "ORDER_NUM cut to 15 characters",
// "F_NAME: 2 characters replaced by ?" (both when both).
QString TextFitNote(const QString& column, int width, const TextFit& fit);

// Fits every text cell of every row of an open data set (in browse state) to its column (a text
// blob: its characters only); a changed cell is edited and posted (a pending change). Returns one
// note per changed cell.
QStringList FitTextColumns(Dataset& ds);
