/*
 * Text is made to fit a column. FitText first cuts it to the width. Only when the cut text does
 * not encode in the connection's character set does it rebuild the text character by character,
 * replacing each one that fails. TextFitNote turns a result into a log line. FitTextColumns
 * applies FitText to the non-null cells of a data set's non-calculated string columns, and edits
 * and posts only the cells that change.
 */
#include "sync/textfit.h"

#include "db/dataset.h"
#include "db/firebird.h"

namespace {

// The only test is an encoding attempt: a character counts as one the set cannot hold when the
// codec raises fb::Error for it.
bool encodes(const fb::TextCodec& codec, QStringView text)
{
    try {
        codec.encode(text.toString());
        return true;
    } catch (const fb::Error&) {
        return false;
    }
}

} // namespace

TextFit FitText(const QString& text, int width, const fb::TextCodec& codec)
{
    TextFit fit;
    fit.text = text;
    // Example: with width 3, "ab" followed by one emoji (four UTF-16 units) truncates to "ab" plus
    // a high surrogate. That surrogate is then chopped, leaving 2 units.
    if (width > 0 && fit.text.size() > width) {
        fit.text.truncate(width);
        // Never half of a surrogate pair.
        if (fit.text.back().isHighSurrogate())
            fit.text.chop(1);
        fit.cut = true;
    }
    if (encodes(codec, fit.text))
        return fit;
    QString out;
    out.reserve(fit.text.size());
    for (qsizetype i = 0; i < fit.text.size();) {
        // A surrogate pair is tested and counted as one character, so replaced counts characters,
        // not UTF-16 units; a lone high surrogate at the end is taken alone.
        const qsizetype n = fit.text[i].isHighSurrogate() && i + 1 < fit.text.size() ? 2 : 1;
        const QStringView ch = QStringView(fit.text).mid(i, n);
        if (encodes(codec, ch)) {
            out += ch;
        } else {
            out += kTextFitReplacement;
            ++fit.replaced;
        }
        i += n;
    }
    fit.text = out;
    return fit;
}

QString TextFitNote(const QString& column, int width, const TextFit& fit)
{
    QStringList parts;
    if (fit.cut)
        parts << QStringLiteral("cut to %1 characters").arg(width);
    if (fit.replaced > 0)
        parts << QStringLiteral("%1 characters the database cannot hold replaced by %2").arg(fit.replaced).arg(kTextFitReplacement);
    return column + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

QStringList FitTextColumns(Dataset& ds)
{
    QStringList notes;
    if (!ds.isOpen() || !ds.connection())
        return notes;
    const fb::TextCodec& codec = ds.connection()->codec();
    // The current row is remembered because editing moves it, and it is restored at the end.
    const int current = ds.currentRow();
    for (int c = 0; c < ds.columnCount(); ++c) {
        const Dataset::Column& col = ds.column(c);
        // Text blobs have no width: only their foreign characters are replaced.
        if (col.calculated || col.type != QMetaType::QString)
            continue;
        for (int r = 0; r < ds.rowCount(); ++r) {
            const QVariant v = ds.value(r, c);
            if (v.isNull())
                continue;
            const TextFit fit = FitText(v.toString(), col.size, codec);
            if (!fit.changed())
                continue;
            ds.setCurrentRow(r);
            ds.edit();
            ds.setField(c, fit.text);
            ds.post();
            notes << TextFitNote(col.name, col.size, fit);
        }
    }
    if (current >= 0)
        ds.setCurrentRow(current);
    return notes;
}
