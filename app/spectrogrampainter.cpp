/*
 * Reduces a scrolling history of spectrum rows (one per frame, one entry per bin) to a grid no
 * larger than the plot's pixels, then paints it into a QImage through a colour table. update picks
 * how many frames share a column and how many bins share a cell row. It then either rebuilds
 * everything or, when the rows have only shifted, lets advance recompute only the changed columns.
 * Each cell keeps the largest finite value that falls into it, and computeRange scales all cells
 * to one lo..hi span. paint scrolls and recolours only the dirty columns unless the table, range
 * or image changed. SpectrogramMap feeds this from QCPColorMap's history and sizes the grid from
 * its axis rect.
 */
#include "app/spectrogrampainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// NaN marks empty cells and frames that hold no finite value.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Entries of the colour table over normalised values; the steepest factor
// (100) keeps about two entries per gradient level.
const int TableSize = 1 << 14;

// The mu-law curve for factor m, its logarithms taken once.
struct MuLaw {
    // A positive m gives a log curve that lifts low values, a negative m gives an exponential one
    // that lowers them, and 0 leaves values unchanged. Both curves map 0 to 0 and 1 to 1. For
    // example, with m = 100, v = 0.01 gives log 2 / log 101, about 0.15.
    explicit MuLaw(int m)
        : m(m)
    {
        if (m > 0)
            l = std::log(1.0 + m);
        else if (m < 0) {
            l = std::log(1.0 - m);
            k = 1.0 / (-m);
        }
    }
    double operator()(double v) const
    {
        if (m > 0)
            return std::min(std::log(1.0 + m * v) / l, 1.0);
        if (m < 0)
            return std::min((std::exp(v * l) - 1.0) * k, 1.0);
        return v;
    }
    int m;
    double l = 0;
    double k = 0;
};

} // namespace

void SpectrogramPainter::setGridLimit(int maxColumns, int maxRows)
{
    // A limit of 0 means no limit, since update checks each one against 0.
    m_limitColumns = std::max(maxColumns, 0);
    m_limitRows = std::max(maxRows, 0);
}

void SpectrogramPainter::reset()
{
    // Zeroed geometry makes the next update see a change and rebuild.
    m_historyRows = m_bins = m_columns = m_rows = 0;
    m_rowHandles.clear();
    m_fullPaint = true;
    m_tableValid = false;
}

bool SpectrogramPainter::update(const Matrix &history, int rowsAdded, RowOrder order, int m)
{
    const int h = history.size();
    // An empty history changes nothing and reports false, so nothing is painted.
    if (h == 0 || history.constFirst().isEmpty())
        return false;
    const int bins = history.constFirst().size();

    // Columns hold `group` rows at boundaries fixed in time, so the history's
    // rows can straddle one more column than h / group; the group is chosen
    // so that even then the columns stay within the limit.
    int group = 1;
    if (m_limitColumns > 0 && h > m_limitColumns) {
        const int limit = std::max(m_limitColumns, 2);
        // The clamp to 2 keeps limit - 2 from making this a division by zero. For example, h =
        // 1000 and limit 300 give group 4 and columns (999 + 3) / 4 + 1 = 251, which is within
        // 300.
        group = (h - 1 + limit - 2) / (limit - 1);
    }
    const int columns = (h - 1 + group - 1) / group + 1;
    // When bins outnumber the pixel rows, several bins share a cell row through m_cellOfBin.
    const int rows = m_limitRows > 0 ? std::min(bins, m_limitRows) : bins;

    const bool sameGeometry = h == m_historyRows && bins == m_bins && order == m_order
                              && group == m_group && columns == m_columns && rows == m_rows;
    m_historyRows = h;
    m_bins = bins;
    m_order = order;
    m_group = group;
    m_columns = columns;
    m_rows = rows;
    m_m = m;

    // A rebuild runs when the geometry changed, when rowsAdded is out of range (the whole history
    // is new), or when the old rows did not just move up by rowsAdded. With the same rows and
    // rowsAdded of 0, nothing is recomputed.
    if (!sameGeometry || rowsAdded < 0 || rowsAdded >= h || !sameRowsMoved(history, rowsAdded))
        rebuild(history);
    else if (rowsAdded > 0)
        advance(history, rowsAdded);
    // The row pointers are kept after each update for the next sameRowsMoved check.
    keepRowHandles(history);
    return true;
}

void SpectrogramPainter::rebuild(const Matrix &history)
{
    m_cellOfBin.resize(m_bins);
    for (int b = 0; b < m_bins; ++b) {
        const int p = m_order == HighestFirst ? m_bins - 1 - b : b;
        // The 64-bit product avoids overflow. For example, with 513 bins over 200 rows, bin 512
        // lands in row 512 * 200 / 513 = 199.
        m_cellOfBin[b] = int(qint64(p) * m_rows / m_bins);
    }
    // The newest row closes its column; any multiple of the group will do.
    m_total = qint64(m_group) * 2 * m_columns;
    m_rowLo.fill(NaN, m_historyRows);
    m_rowHi.fill(NaN, m_historyRows);
    for (int i = 0; i < m_historyRows; ++i)
        computeRowExtremes(history.at(i), i);
    m_cells.fill(NaN, m_columns * m_rows);
    m_column.resize(m_rows);
    const qint64 first = firstColumn();
    for (qint64 a = first; a < first + m_columns; ++a)
        computeColumn(history, a);
    computeRange();
    m_fullPaint = true;
    m_pending = false;
}

void SpectrogramPainter::advance(const Matrix &history, int n)
{
    // This is the column that held the newest frame before the update; the new frames may still
    // fall into it.
    const qint64 lastBefore = (m_total - 1) / m_group;
    // This is the absolute index of the oldest frame before the update; the n frames from it
    // onwards leave the history.
    const qint64 droppedFrom = m_total - m_historyRows;
    m_total += n;
    for (int i = m_historyRows - n; i < m_historyRows; ++i)
        computeRowExtremes(history.at(i), m_total - m_historyRows + i);

    // The column that was filling and the new ones change, and so do the
    // oldest columns that lost rows at their left.
    const qint64 first = firstColumn();
    const qint64 from = std::max(lastBefore, first);
    // The cap below from keeps a column from being computed twice. For example, with group 4,
    // droppedFrom 100 and n 3, frames 100 to 102 leave, and column 25 is recomputed.
    const qint64 headEnd = std::min((droppedFrom + n - 1) / m_group, from - 1);
    for (qint64 a = first; a <= headEnd; ++a)
        computeColumn(history, a);
    for (qint64 a = from; a < first + m_columns; ++a)
        computeColumn(history, a);
    // Several advances between paints widen one dirty range, so paint still redraws every column
    // that changed.
    if (m_pending) {
        m_dirtyFrom = std::min(m_dirtyFrom, from);
        m_headDirtyEnd = std::max(m_headDirtyEnd, headEnd);
    } else {
        m_dirtyFrom = from;
        m_headDirtyEnd = headEnd;
        m_pending = true;
    }
    computeRange();
}

void SpectrogramPainter::computeColumn(const Matrix &history, qint64 column)
{
    const qint64 oldest = m_total - m_historyRows;
    // A column covers frames [column * group, column * group + group), clipped to the frames still
    // held, so the oldest and newest columns may be partly filled.
    const qint64 begin = std::max(column * m_group, oldest);
    const qint64 end = std::min(column * m_group + m_group, m_total);
    double *top = m_column.data();
    std::fill(top, top + m_rows, NaN);
    const int *cellOf = m_cellOfBin.constData();
    for (qint64 f = begin; f < end; ++f) {
        const QVector<double> &row = history.at(int(f - oldest));
        // A row shorter than the bin count fills only its own bins.
        const int n = std::min(int(row.size()), m_bins);
        const double *x = row.constData();
        for (int b = 0; b < n; ++b) {
            const double v = x[b];
            if (!std::isfinite(v))
                continue;
            // All bins mapped to one cell row compete for the same entry.
            double &t = top[cellOf[b]];
            if (!(t >= v)) // also replaces the NaN of an empty cell
                t = v;
        }
    }
    const int s = slot(column);
    double *cells = m_cells.data();
    for (int r = 0; r < m_rows; ++r)
        cells[r * m_columns + s] = top[r];
}

void SpectrogramPainter::computeRowExtremes(const QVector<double> &row, qint64 frame)
{
    double lo = NaN;
    double hi = NaN;
    for (double v : row) {
        if (!std::isfinite(v))
            continue;
        // A NaN comparison is false, so the first finite value replaces the NaN start.
        if (!(lo <= v))
            lo = v;
        if (!(hi >= v))
            hi = v;
    }
    const int s = int(frame % m_historyRows);
    m_rowLo[s] = lo;
    m_rowHi[s] = hi;
}

void SpectrogramPainter::computeRange()
{
    double lo = NaN;
    double hi = NaN;
    for (int i = 0; i < m_historyRows; ++i) {
        // Slots that hold NaN are skipped, and lo stays NaN until a finite value is found.
        if (!(lo <= m_rowLo.at(i)))
            lo = std::isnan(m_rowLo.at(i)) ? lo : m_rowLo.at(i);
        if (!(hi >= m_rowHi.at(i)))
            hi = std::isnan(m_rowHi.at(i)) ? hi : m_rowHi.at(i);
    }
    // A flat history (lo equal to hi) or one with no finite value has no range; every cell then
    // reads 0 and gets table entry 0.
    m_hasRange = std::isfinite(lo) && std::isfinite(hi) && lo < hi;
    m_lo = m_hasRange ? lo : 0;
    m_hi = m_hasRange ? hi : 0;
    // hi - lo overflows only for values no spectrum holds; halves keep it finite.
    m_wideRange = m_hasRange && !std::isfinite(m_hi - m_lo);
    // The scale maps lo..hi onto table indices 0..TableSize - 1.
    m_tableScale = m_hasRange && !m_wideRange ? (TableSize - 1) / (m_hi - m_lo) : 0;
}

bool SpectrogramPainter::sameRowsMoved(const Matrix &history, int n) const
{
    if (m_rowHandles.size() != history.size())
        return false;
    for (int i = 0; i + n < history.size(); ++i) {
        // Rows are matched by data pointer, so a row counts as moved only when it still points at
        // the storage the row n places later had. Each row must also still hold m_bins entries.
        if (history.at(i).constData() != m_rowHandles.at(i + n) || history.at(i).size() != m_bins)
            return false;
    }
    return true;
}

void SpectrogramPainter::keepRowHandles(const Matrix &history)
{
    m_rowHandles.resize(history.size());
    for (int i = 0; i < history.size(); ++i)
        m_rowHandles[i] = history.at(i).constData();
}

double SpectrogramPainter::normalised(double x) const
{
    // In a wide range, each term is halved so the difference stays finite.
    const double v = m_wideRange ? (x * 0.5 - m_lo * 0.5) / (m_hi * 0.5 - m_lo * 0.5)
                                 : (x - m_lo) / (m_hi - m_lo);
    // Values below lo and NaN give 0, and values above hi give 1.
    return v > 0 ? std::min(v, 1.0) : 0.0;
}

double SpectrogramPainter::cellValue(int column, int row) const
{
    if (column < 0 || column >= m_columns || row < 0 || row >= m_rows)
        return 0;
    // The display column 0..columns-1 is turned into an absolute column before its slot is looked
    // up.
    const double x = m_cells.at(row * m_columns + slot(firstColumn() + column));
    if (!m_hasRange || std::isnan(x))
        return 0;
    return MuLaw(m_m)(normalised(x));
}

void SpectrogramPainter::buildTable(const QCPColorGradient &gradient, const QCPRange &dataRange)
{
    QCPColorGradient g = gradient;
    // The lowest colour for NaN matches the entry 0 that empty cells get in tableIndex.
    g.setNanHandling(QCPColorGradient::nhLowestColor);
    const MuLaw curve(m_m);
    m_table.resize(TableSize);
    for (int i = 0; i < TableSize; ++i)
        m_table[i] = g.color(curve(double(i) / (TableSize - 1)), dataRange);
    m_tableM = m_m;
    m_tableGradient = gradient;
    m_tableRange = dataRange;
    m_tableValid = true;
}

void SpectrogramPainter::colourColumn(QImage &image, int displayColumn) const
{
    const QRgb *table = m_table.constData();
    const int s = slot(firstColumn() + displayColumn);
    const double *cells = m_cells.constData();
    for (int r = 0; r < m_rows; ++r) {
        const double x = cells[r * m_columns + s];
        // Scan lines are flipped, so cell row 0 is drawn on the bottom line.
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(m_rows - 1 - r));
        line[displayColumn] = table[tableIndex(x)];
    }
}

void SpectrogramPainter::colourAll(QImage &image) const
{
    const QRgb *table = m_table.constData();
    const int first = slot(firstColumn());
    const double *cells = m_cells.constData();
    for (int r = 0; r < m_rows; ++r) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(m_rows - 1 - r));
        const double *row = cells + r * m_columns;
        // The ring of columns starts at `first`: two runs per line.
        const int tail = m_columns - first;
        // For example, with 10 columns and the ring starting at slot 7, tail is 3: display columns
        // 0 to 2 come from slots 7 to 9, and 3 to 9 from slots 0 to 6.
        for (int c = 0; c < tail; ++c)
            line[c] = table[tableIndex(row[first + c])];
        for (int c = tail; c < m_columns; ++c)
            line[c] = table[tableIndex(row[c - tail])];
    }
}

int SpectrogramPainter::tableIndex(double x) const
{
    if (!m_hasRange || std::isnan(x))
        return 0;
    const double t = m_wideRange ? normalised(x) * (TableSize - 1) : (x - m_lo) * m_tableScale;
    // Out-of-range values are clamped and then rounded by adding 0.5. For example, with lo 0 and
    // hi 1, x = 0.5 gives 8191.5, which becomes index 8192.
    return int(std::min(std::max(t, 0.0), double(TableSize - 1)) + 0.5);
}

bool SpectrogramPainter::paint(QImage &image, const QCPColorGradient &gradient, const QCPRange &dataRange)
{
    if (!hasPicture())
        return false;
    // A change to m, the gradient or the data range rebuilds the table, and every pixel must then
    // be recoloured.
    if (!m_tableValid || m_tableM != m_m || m_tableGradient != gradient || m_tableRange != dataRange) {
        buildTable(gradient, dataRange);
        m_fullPaint = true;
    }
    const QSize size(m_columns, m_rows);
    if (image.size() != size || image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_fullPaint = true;
    }
    const qint64 first = firstColumn();
    // shift is the number of columns scrolled since the last paint; a negative value or one of
    // m_columns or more leaves no pixels to reuse.
    const qint64 shift = first - m_paintedFirst;
    // A new range or curve changes every cell's colour, so everything is repainted.
    if (m_hasRange != m_paintedRange || m_lo != m_paintedLo || m_hi != m_paintedHi
        || m_m != m_paintedM || shift < 0 || shift >= m_columns)
        m_fullPaint = true;

    if (m_fullPaint) {
        colourAll(image);
    } else if (m_pending) {
        if (shift > 0) {
            const size_t keep = size_t(m_columns - shift) * sizeof(QRgb);
            for (int r = 0; r < m_rows; ++r) {
                uchar *line = image.scanLine(r);
                // Each scan line scrolls left by shift pixels over itself, and memmove allows the
                // overlap.
                std::memmove(line, line + shift * sizeof(QRgb), keep);
            }
        }
        const int from = int(std::max<qint64>(m_dirtyFrom - first, 0));
        // Dirty bounds are turned into display columns, with the head range capped below from as
        // in advance.
        const int headEnd = int(std::min<qint64>(m_headDirtyEnd - first, from - 1));
        for (int c = 0; c <= headEnd; ++c)
            colourColumn(image, c);
        for (int c = from; c < m_columns; ++c)
            colourColumn(image, c);
    }
    m_fullPaint = false;
    m_pending = false;
    // The painted state is kept to compare against on the next call.
    m_paintedFirst = first;
    m_paintedRange = m_hasRange;
    m_paintedLo = m_lo;
    m_paintedHi = m_hi;
    m_paintedM = m_m;
    return true;
}

SpectrogramMap::SpectrogramMap(QCPAxis *keyAxis, QCPAxis *valueAxis)
    : QCPColorMap(keyAxis, valueAxis)
{
    setDataRange(QCPRange(0, 1));
}

void SpectrogramMap::showHistory(const QVector<QVector<double>> &history, int rowsAdded,
                                 SpectrogramPainter::RowOrder order, int m)
{
    int width = 0;
    int height = 0;
    if (QCPAxis *axis = keyAxis()) {
        // Scaling by the device pixel ratio makes the grid limit match device pixels on high-DPI
        // screens.
        const double ratio = mParentPlot ? mParentPlot->bufferDevicePixelRatio() : 1.0;
        QRect rect = axis->axisRect()->rect();
        // An axis rect of 1 pixel or less falls back to the plot's rect. Without a plot, the empty
        // rect gives limits of 0, which means no limit.
        if (rect.width() <= 1 || rect.height() <= 1)
            rect = mParentPlot ? mParentPlot->rect() : QRect();
        width = int(rect.width() * ratio);
        height = int(rect.height() * ratio);
    }
    m_painter.setGridLimit(width, height);
    if (!m_painter.update(history, rowsAdded, order, m))
        return;
    // The map data is resized only when the grid's size changed.
    if (mMapData->keySize() != m_painter.columns() || mMapData->valueSize() != m_painter.rows())
        mMapData->setSize(m_painter.columns(), m_painter.rows());
    m_painter.paint(mMapImage, mGradient, mDataRange);
    // The image already matches the data, so the base class does not rebuild it.
    mMapImageInvalidated = false;
}

void SpectrogramMap::updateMapImage()
{
    // Called by every draw (the data object is never marked clean here), so
    // this only catches up with gradient or data range changes.
    if (!m_painter.paint(mMapImage, mGradient, mDataRange)) {
        // Nothing shown yet: the whole map in the colour of value 0.
        QCPColorGradient g = mGradient;
        // A 1 by 1 image stretched over the map shows one colour everywhere.
        mMapImage = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        mMapImage.fill(g.color(0, mDataRange));
    }
    mMapImageInvalidated = false;
}

QCPColorGradient spectrogramGradient(QCPColorGradient::GradientPreset preset)
{
    QCPColorGradient g(preset);
    // NaN values take the lowest colour, like empty cells in the painter's table.
    g.setNanHandling(QCPColorGradient::nhLowestColor);
    return g;
}
