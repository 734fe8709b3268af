#pragma once

#include <QImage>
#include <QVector>
#include <qcustomplot.h>

// Turns the rolling spectral history (rows oldest first) into the
// spectrogram's picture: every cell normalised over the history's finite
// range to 0 .. 1, then bent by mu-law with the compression factor m
// (m > 0 compresses, m < 0 expands, 0 leaves it linear), oldest at the left,
// lowest bin or filter at the bottom.
//
// The work per call does not grow with the history: when the history is
// larger than the grid limit (the chart's pixels) the grid is reduced, each
// cell keeping the largest value it covers so peaks stay visible; every
// history row keeps its extremes so the range is not rescanned; and while
// range and factor stay the same only the columns that changed are coloured.
// Non-finite values never take part in the range and draw, like a history
// without range (no finite values, or all equal), as cell value 0.
class SpectrogramPainter
{
public:
    // HighestFirst is the filter-bank history's order; it is turned round so
    // the lowest filter sits at the bottom like 0 Hz does.
    enum RowOrder { LowestFirst, HighestFirst };

    // The largest grid wanted, normally the chart's size in pixels; 0 or
    // less leaves that direction unreduced. Takes effect at the next update.
    void setGridLimit(int maxColumns, int maxRows);

    // Forgets everything; the next update reads the whole history.
    void reset();

    // Column boundaries are fixed in time: after a full read the newest row
    // closes its column, and later rows fill the columns as they come, so
    // the oldest column may be partly (rarely wholly) empty.
    //
    // rowsAdded: rows pushed into this history (by pushRows) since the
    // previous update, -1 when unknown. Only those rows are read; a history
    // of other sizes, an unknown or too large count, or rows that are not
    // the previous ones moved up, read the whole history instead. An empty
    // history changes nothing. Returns false when nothing was drawn.
    bool update(const QVector<QVector<double>> &history, int rowsAdded, RowOrder order, int m);

    // Brings image (columns() x rows(), bottom row = cell row 0) up to date
    // with the last update, colouring cell values through gradient over
    // dataRange. Only changed columns are coloured while size, range, factor,
    // gradient and dataRange stay the same; image must then be the one
    // painted last. Returns false when there is nothing to paint yet.
    bool paint(QImage &image, const QCPColorGradient &gradient, const QCPRange &dataRange);

    bool hasPicture() const { return m_columns > 0; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    // History rows that share one column (1 when unreduced).
    int rowsPerColumn() const { return m_group; }
    // The cell's value in 0 .. 1 by the formula above; column 0 is the oldest.
    double cellValue(int column, int row) const;
    // The finite range of the history; hasRange() is false when there is
    // none or it is a single value.
    bool hasRange() const { return m_hasRange; }
    double lower() const { return m_lo; }
    double upper() const { return m_hi; }

private:
    using Matrix = QVector<QVector<double>>;

    void rebuild(const Matrix &history);
    void advance(const Matrix &history, int n);
    void computeColumn(const Matrix &history, qint64 column);
    void computeRowExtremes(const QVector<double> &row, qint64 frame);
    void computeRange();
    bool sameRowsMoved(const Matrix &history, int n) const;
    void keepRowHandles(const Matrix &history);
    qint64 firstColumn() const { return (m_total - 1) / m_group - (m_columns - 1); }
    int slot(qint64 column) const { return int(column % m_columns); }
    double normalised(double x) const;
    void buildTable(const QCPColorGradient &gradient, const QCPRange &dataRange);
    void colourColumn(QImage &image, int displayColumn) const;
    void colourAll(QImage &image) const;
    int tableIndex(double x) const;

    int m_limitColumns = 0;
    int m_limitRows = 0;

    // Geometry of the last update.
    int m_historyRows = 0;
    int m_bins = 0;
    RowOrder m_order = LowestFirst;
    int m_group = 1;            // history rows per column
    int m_columns = 0;
    int m_rows = 0;
    QVector<int> m_cellOfBin;   // grid row of each bin
    qint64 m_total = 0;         // rows seen; the history holds [m_total - historyRows, m_total)

    QVector<double> m_rowLo, m_rowHi;  // per history row, slot frame % historyRows; NaN: none finite
    QVector<double> m_cells;    // grid row r, column slot s at r * columns + s; NaN: none finite
    QVector<double> m_column;   // scratch, one column
    QVector<const double *> m_rowHandles;

    bool m_hasRange = false;
    double m_lo = 0;
    double m_hi = 0;
    bool m_wideRange = false;   // hi - lo is not a finite double
    double m_tableScale = 0;    // table entries per unit of the history's values
    int m_m = 0;

    // What the image shows.
    bool m_fullPaint = true;
    bool m_pending = false;     // columns changed since the last paint:
    qint64 m_dirtyFrom = 0;     // from here to the newest,
    qint64 m_headDirtyEnd = 0;  // and from the oldest to here
    qint64 m_paintedFirst = 0;
    bool m_paintedRange = false;
    double m_paintedLo = 0, m_paintedHi = 0;
    int m_paintedM = 0;
    int m_tableM = 0;
    bool m_tableValid = false;
    QCPColorGradient m_tableGradient;
    QCPRange m_tableRange;
    QVector<QRgb> m_table;      // colour of normalised values 0 .. 1
};

// A colour map drawn by a SpectrogramPainter. It keeps QCustomPlot's colour
// map behaviour (axes, key and value ranges, gradient, data range, colour
// scale), but its picture comes from the painter: the data object holds the
// grid's size and ranges only, and cell values are read through painter().
// The key axis is expected to be horizontal.
class SpectrogramMap : public QCPColorMap
{
    Q_OBJECT
public:
    SpectrogramMap(QCPAxis *keyAxis, QCPAxis *valueAxis);

    // Draws the history (see SpectrogramPainter::update) with the grid
    // limited to the axis rect's pixels; the caller replots.
    void showHistory(const QVector<QVector<double>> &history, int rowsAdded,
                     SpectrogramPainter::RowOrder order, int m);

    const SpectrogramPainter &painter() const { return m_painter; }

protected:
    void updateMapImage() override;

private:
    SpectrogramPainter m_painter;
};

// The preset with non-finite values drawn in its lowest colour.
QCPColorGradient spectrogramGradient(QCPColorGradient::GradientPreset preset);
