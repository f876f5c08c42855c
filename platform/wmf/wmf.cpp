/*
 * Turns QPainter calls into the bytes of a Windows metafile with a placeable header, for saving a
 * chart as vector graphics. WmfDevice owns a WmfPaintEngine. Its begin() writes the set-up
 * records, creates a base pen, brush and font, and saves the device context. Each draw call maps
 * its points through the current transform to device pixels, cuts them to a ±30000 square and
 * appends records to one word vector. Pens, brushes and fonts are created only when the wanted one
 * differs, and the one replaced is deleted. Line segments are held in a pending run until other
 * output, a clip change or end() flushes them. end() restores the context, adds the end record,
 * and Assemble() puts both headers in front of the records in bytes_, which Save writes to a file.
 */
#include "wmf.h"

#include <QPaintEngine>
#include <QPainterPath>
#include <QFile>
#include <QStringEncoder>
#include <QTextItem>
#include <QTransform>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "inifile.h"

namespace kord4 {

namespace {

// Record functions of the Windows metafile format.
enum : uint16_t {
    META_EOF = 0x0000,
    META_SAVEDC = 0x001E,
    META_SETBKMODE = 0x0102,
    META_SETPOLYFILLMODE = 0x0106,
    META_RESTOREDC = 0x0127,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_DELETEOBJECT = 0x01F0,
    META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_INTERSECTCLIPRECT = 0x0416,
    META_SETPIXEL = 0x041F,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
};

// PS_NULL is PenKey's default, so an empty pen key means nothing is stroked; Polyline returns
// early on it.
enum : uint16_t { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5 };
// BS_NULL is BrushKey's default, so BrushKey{} means no fill; drawPath and Polygons then draw
// outlines only.
enum : uint16_t { BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2 };
enum : uint16_t { HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3,
                  HS_CROSS = 4, HS_DIAGCROSS = 5 };
// Fill modes for META_SETPOLYFILLMODE: Qt's odd-even fill maps to ALTERNATE and its winding fill
// to WINDING.
enum : uint16_t { ALTERNATE = 1, WINDING = 2 };
// Written by begin() through META_SETBKMODE, so text and hatched brushes leave the background
// between their strokes unpainted.
constexpr uint16_t TRANSPARENT = 1;
constexpr uint16_t TA_BASELINE = 24;
// The character set of every font record, matching the Windows-1251 bytes that ToCp1251 gives for
// faces and texts.
constexpr uint8_t RUSSIAN_CHARSET = 204;

// Points per polyline record; longer lines continue in the next record from the
// last point. Players handle far longer records, but not all of them.
constexpr int MaxPolyPoints = 8000;
// Coordinates are clipped to this square, well inside the 16-bit range the records
// hold, so that wide pens near the edge do not wrap either.
constexpr double CoordLimit = 30000.0;

// Keeps the 16-bit two's-complement pattern of an int: Word(-1) is 0xFFFF, which META_RESTOREDC
// reads as "the last saved context".
uint16_t Word(int value) { return static_cast<uint16_t>(static_cast<int16_t>(value)); }

// Clamps, then rounds half away from zero: Coord(40000.7) is 30000 and Coord(-2.5) is -3.
int16_t Coord(double v)
{
    return static_cast<int16_t>(std::lround(std::clamp(v, -CoordLimit, CoordLimit)));
}

// Packs the colour as 0x00BBGGRR and drops alpha, so any colour with nonzero alpha is written
// opaque. Opaque red (255,0,0) gives 0x000000FF.
uint32_t ColorRef(const QColor& c)
{
    return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
           static_cast<uint32_t>(c.blue()) << 16;
}

// The contents of a pen record. Use() compares keys to decide whether a new pen object is needed,
// and the default key stands for the base pen.
struct PenKey {
    uint16_t style = PS_NULL;
    int16_t width = 0;
    uint32_t color = 0;
    bool operator==(const PenKey&) const = default;
};
// The contents of a brush record; the default key (no fill) stands for the base brush.
struct BrushKey {
    uint16_t style = BS_NULL;
    uint32_t color = 0;
    uint16_t hatch = 0;
    bool operator==(const BrushKey&) const = default;
};
// The contents of a font record. The default key stands for the base font, although that font was
// created with a face and a height. drawTextItem always sets a nonzero height, so no text asks for
// the base font by equality.
struct FontKey {
    QByteArray face;  // Windows-1251, at most 31 bytes
    int16_t height = 0;
    int16_t escapement = 0;
    uint16_t weight = 400;
    bool italic = false, underline = false, strikeout = false;
    bool operator==(const FontKey&) const = default;
};

// Liang-Barsky: clips the segment a-b to the coordinate square; false when nothing
// of it lies inside.
bool ClipSegment(QPointF& a, QPointF& b)
{
    // [t0, t1] is the part of the segment still kept, measured from a (0) to b (1). Each side of
    // the square has p, the segment's direction along its normal, and q, the distance of a from
    // it. Example: a=(-40000,0), b=(0,0) gives t=0.25 on the left side, so t0=0.25, and a becomes
    // (-30000,0).
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() + CoordLimit, CoordLimit - a.x(), a.y() + CoordLimit,
                         CoordLimit - a.y()};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this side; it is entirely outside when a lies beyond it,
        // otherwise this side cuts nothing.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
    }
    // a is overwritten, so both ends are computed from its original position.
    const QPointF start = a;
    b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
    a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
    return true;
}

bool Inside(const QPointF& p)
{
    return std::abs(p.x()) <= CoordLimit && std::abs(p.y()) <= CoordLimit;
}

// Sutherland-Hodgman against the coordinate square.
QPolygonF ClipPolygon(const QPolygonF& polygon)
{
    // An empty polygon, or one wholly inside the square, comes back unchanged without copying
    // work.
    if (std::all_of(polygon.begin(), polygon.end(), Inside))
        return polygon;
    QPolygonF out = polygon;
    // Each pass clips against one side of the square; the loop stops early once everything has
    // been cut away.
    for (int edge = 0; edge < 4 && !out.isEmpty(); ++edge) {
        auto inside = [edge](const QPointF& p) {
            switch (edge) {
            case 0: return p.x() >= -CoordLimit;
            case 1: return p.x() <= CoordLimit;
            case 2: return p.y() >= -CoordLimit;
            default: return p.y() <= CoordLimit;
            }
        };
        auto cross = [edge](const QPointF& a, const QPointF& b) {
            const double bound = (edge == 0 || edge == 2) ? -CoordLimit : CoordLimit;
            if (edge < 2) {
                // cross is called only for an edge whose ends lie on different sides of the bound,
                // so the divisor is never zero.
                const double t = (bound - a.x()) / (b.x() - a.x());
                return QPointF(bound, a.y() + t * (b.y() - a.y()));
            }
            const double t = (bound - a.y()) / (b.y() - a.y());
            return QPointF(a.x() + t * (b.x() - a.x()), bound);
        };
        const QPolygonF in = out;
        out.clear();
        for (qsizetype i = 0; i < in.size(); ++i) {
            const QPointF& cur = in[i];
            // For i == 0 the previous point is the last one, so the closing edge of the polygon is
            // clipped as well.
            const QPointF& prev = in[(i + in.size() - 1) % in.size()];
            if (inside(cur)) {
                if (!inside(prev))
                    out << cross(prev, cur);
                out << cur;
            } else if (inside(prev)) {
                out << cross(prev, cur);
            }
        }
    }
    return out;
}

// Windows-1251 as the desktop converts: a character the code page lacks becomes "?"
// (the converter itself would give the control character SUB).
QByteArray ToCp1251(QStringEncoder& encoder, const QString& text)
{
    // Encodes one character, or one surrogate pair, at a time, so that each can be checked. A
    // result other than a single byte, or a SUB byte for a character that is not SUB, becomes "?".
    // An emoji written as a surrogate pair therefore becomes exactly one "?".
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray b = encoder(QStringView(text).mid(i, n));
        if (b.size() == 1 && (b[0] != '\x1A' || text[i] == QChar(0x1A)))
            out += b;
        else
            out += '?';
        i += n;
    }
    return out;
}

}  // namespace

// Builds the records in records_ as 16-bit words, tracks which object slots the player's table has
// in use, and remembers the keys of the selected pen, brush and font, so that unchanged state
// writes no record.
class WmfPaintEngine : public QPaintEngine {
public:
    // size_ and dpi_ come from WmfDevice, already bounded to 1..30000 pixels and at least 1 dpi.
    WmfPaintEngine(const QSize& size, int dpi)
        : QPaintEngine(QPaintEngine::AllFeatures), size_(size), dpi_(dpi)
    {
    }

    // begin() clears every buffer, so one engine can be painted more than once, each painting
    // replacing what Bytes() returns.
    bool begin(QPaintDevice*) override;
    bool end() override;
    void updateState(const QPaintEngineState& state) override;

    using QPaintEngine::drawLines;
    using QPaintEngine::drawPoints;
    using QPaintEngine::drawPolygon;
    using QPaintEngine::drawRects;
    void drawPath(const QPainterPath& path) override;
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override;
    void drawLines(const QLineF* lines, int count) override;
    void drawRects(const QRectF* rects, int count) override;
    void drawPoints(const QPointF* points, int count) override;
    void drawTextItem(const QPointF& p, const QTextItem& item) override;
    // Pictures have no place in a vector metafile of a chart; they are left out.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    {
    }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    Type type() const override { return QPaintEngine::User; }

    // Empty until end() has run Assemble(); begin() clears it again.
    const QByteArray& Bytes() const { return bytes_; }

private:
    void Record(uint16_t function, const std::vector<uint16_t>& params);
    int CreateObject(uint16_t function, const std::vector<uint16_t>& params);
    void DeleteObject(int slot);
    void Select(int slot) { Record(META_SELECTOBJECT, {Word(slot)}); }

    int CreatePen(const PenKey& key);
    int CreateBrush(const BrushKey& key);
    int CreateFont(const FontKey& key);
    template <class Key>
    void Use(const Key& key, Key& current, int& slot, int base, int (WmfPaintEngine::*create)(const Key&));
    void UsePen(const PenKey& key);
    void UseBrush(const BrushKey& key);
    void UseFont(const FontKey& key);
    void UseFillMode(uint16_t mode);
    void UseTextColor(uint32_t color);

    PenKey PenFromState() const;
    BrushKey BrushFromState() const;
    double Scale() const;

    void ResetClip();
    // The engine's view of the device context saved after the set-up, once it has
    // been restored: the base objects selected (the others deleted), the alternate
    // fill and black text.
    void RestoredContext();
    void ApplyClip(const QRectF& deviceRect, Qt::ClipOperation op);

    // Device-coordinate primitives.
    void Polyline(const QPolygonF& line);
    void Polygons(const QList<QPolygonF>& polygons, uint16_t fillMode);
    void PolylineRecords(const QPolygonF& line);
    // Lines come one segment a call (a chart's series does so); a run that starts
    // where the pending one ends, in the same pen, continues it, so a series becomes a
    // few long polylines instead of thousands of two-point ones.
    void EmitRun(const QPolygonF& run, const PenKey& pen);
    void FlushRun();
    void Assemble();

    QSize size_;
    int dpi_;
    QTransform transform_;
    QPen qpen_;
    QBrush qbrush_;
    bool clipped_ = false;
    QRectF clipRect_;
    bool hasClipRect_ = false;

    std::vector<uint16_t> records_;
    uint32_t maxRecord_ = 0;
    std::vector<bool> slots_;
    size_t maxObjects_ = 0;
    int basePen_ = -1, baseBrush_ = -1, baseFont_ = -1;
    int penSlot_ = -1, brushSlot_ = -1, fontSlot_ = -1;
    PenKey pen_;
    BrushKey brush_;
    FontKey font_;
    uint16_t fillMode_ = ALTERNATE;
    uint32_t textColor_ = 0;
    QPolygonF pendingRun_;
    PenKey pendingPen_;
    QStringEncoder encoder_{"windows-1251"};
    QByteArray bytes_;
};

// ---- records and objects ------------------------------------------------------

void WmfPaintEngine::Record(uint16_t function, const std::vector<uint16_t>& params)
{
    // The size counts the record's own three header words: a META_SETBKMODE record with one
    // parameter is written as the words 4, 0, 0x0102, 1. The largest size goes into the metafile
    // header.
    const uint32_t size = static_cast<uint32_t>(3 + params.size());
    records_.push_back(static_cast<uint16_t>(size & 0xFFFF));
    records_.push_back(static_cast<uint16_t>(size >> 16));
    records_.push_back(function);
    records_.insert(records_.end(), params.begin(), params.end());
    maxRecord_ = std::max(maxRecord_, size);
}

// slots_ mirrors the player's object table, true where a slot is in use. With slots {used, free,
// used}, the new object gets slot 1. maxObjects_ becomes the table size in the header.
int WmfPaintEngine::CreateObject(uint16_t function, const std::vector<uint16_t>& params)
{
    // A player puts a new object into the lowest free slot of its table.
    const auto free = std::find(slots_.begin(), slots_.end(), false);
    const int slot = static_cast<int>(free - slots_.begin());
    if (free == slots_.end())
        slots_.push_back(true);
    else
        *free = true;
    maxObjects_ = std::max(maxObjects_, slots_.size());
    Record(function, params);
    return slot;
}

void WmfPaintEngine::DeleteObject(int slot)
{
    Record(META_DELETEOBJECT, {Word(slot)});
    // Freeing the slot lets the next CreateObject reuse the index, just as the player does.
    slots_[static_cast<size_t>(slot)] = false;
}

int WmfPaintEngine::CreatePen(const PenKey& k)
{
    // Five words: style, width, a zero word where the record holds a second width, then the
    // colour's low and high words.
    return CreateObject(META_CREATEPENINDIRECT,
                        {k.style, Word(k.width), 0, static_cast<uint16_t>(k.color & 0xFFFF),
                         static_cast<uint16_t>(k.color >> 16)});
}

int WmfPaintEngine::CreateBrush(const BrushKey& k)
{
    return CreateObject(META_CREATEBRUSHINDIRECT,
                        {k.style, static_cast<uint16_t>(k.color & 0xFFFF),
                         static_cast<uint16_t>(k.color >> 16), k.hatch});
}

int WmfPaintEngine::CreateFont(const FontKey& k)
{
    // Height, a zero width, the escapement written twice (as both escapement and orientation) and
    // the weight. Then four words made from eight bytes (italic, underline, strikeout, character
    // set, four zeros) and sixteen words of face name: 25 parameters in all.
    std::vector<uint16_t> p{Word(k.height), 0, Word(k.escapement), Word(k.escapement), k.weight};
    const uint8_t bytes[8] = {k.italic, k.underline, k.strikeout, RUSSIAN_CHARSET, 0, 0, 0, 0};
    for (int i = 0; i < 8; i += 2)
        p.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
    QByteArray face = k.face;
    // Pads the face with zero bytes to 32; faces hold at most 31 bytes, so at least one
    // terminating zero remains.
    face.resize(32, '\0');
    for (int i = 0; i < 32; i += 2)
        p.push_back(static_cast<uint16_t>(static_cast<uint8_t>(face[i]) |
                                          static_cast<uint8_t>(face[i + 1]) << 8));
    return CreateObject(META_CREATEFONTINDIRECT, p);
}

// Selects an object like the one asked for, creating it when the one selected
// differs, and deletes the object it replaces (never one of the three base objects,
// which the saved device context refers to). The empty key stands for the base
// object: it is what a restored device context has selected.
template <class Key>
void WmfPaintEngine::Use(const Key& key, Key& current, int& slot, int base,
                         int (WmfPaintEngine::*create)(const Key&))
{
    // An unchanged key writes no record at all.
    if (key == current)
        return;
    const int old = slot;
    // The empty key selects the base object already in the table instead of creating a new one.
    slot = key == Key{} ? base : (this->*create)(key);
    // Selecting first means the replaced object is no longer selected when it is deleted.
    Select(slot);
    if (old != base)
        DeleteObject(old);
    current = key;
}

void WmfPaintEngine::UsePen(const PenKey& key) { Use(key, pen_, penSlot_, basePen_, &WmfPaintEngine::CreatePen); }

void WmfPaintEngine::UseBrush(const BrushKey& key)
{
    Use(key, brush_, brushSlot_, baseBrush_, &WmfPaintEngine::CreateBrush);
}

void WmfPaintEngine::UseFont(const FontKey& key)
{
    Use(key, font_, fontSlot_, baseFont_, &WmfPaintEngine::CreateFont);
}

void WmfPaintEngine::UseFillMode(uint16_t mode)
{
    // Changes only on a new mode; RestoredContext sets fillMode_ back to ALTERNATE, which is the
    // mode the saved context holds.
    if (mode == fillMode_)
        return;
    Record(META_SETPOLYFILLMODE, {mode});
    fillMode_ = mode;
}

void WmfPaintEngine::UseTextColor(uint32_t color)
{
    // Same caching as the fill mode. Black (0) is the value after a restore, since begin() records
    // no text colour before saving the context.
    if (color == textColor_)
        return;
    Record(META_SETTEXTCOLOR,
           {static_cast<uint16_t>(color & 0xFFFF), static_cast<uint16_t>(color >> 16)});
    textColor_ = color;
}

double WmfPaintEngine::Scale() const
{
    // The geometric mean of the two axis scales: a transform scaling x by 2 and y by 8 gives 4. It
    // is used to scale pen widths that are not cosmetic.
    return std::sqrt(std::abs(transform_.determinant()));
}

PenKey WmfPaintEngine::PenFromState() const
{
    PenKey k;
    const QColor c = qpen_.color();
    // No pen, or a fully transparent one, gives the empty key, which Polyline and Polygons treat
    // as "no outline".
    if (qpen_.style() == Qt::NoPen || c.alpha() == 0)
        return k;
    switch (qpen_.style()) {
    // Custom dash patterns become the plain dash of the format.
    case Qt::DashLine: case Qt::CustomDashLine: k.style = PS_DASH; break;
    case Qt::DotLine: k.style = PS_DOT; break;
    case Qt::DashDotLine: k.style = PS_DASHDOT; break;
    case Qt::DashDotDotLine: k.style = PS_DASHDOTDOT; break;
    default: k.style = PS_SOLID; break;
    }
    // A cosmetic width is already in device pixels; any other width is scaled: 1.5 under a 2×
    // transform becomes 3.
    const double w = qpen_.isCosmetic() ? qpen_.widthF() : qpen_.widthF() * Scale();
    // Rounded and clamped to 0..1000 so the width fits the record's signed word.
    k.width = static_cast<int16_t>(std::clamp(std::lround(w), 0L, 1000L));
    k.color = ColorRef(c);
    return k;
}

BrushKey WmfPaintEngine::BrushFromState() const
{
    BrushKey k;
    const QColor c = qbrush_.color();
    const Qt::BrushStyle s = qbrush_.style();
    // A fully transparent brush gives the empty key, so nothing is filled.
    if (c.alpha() == 0)
        return k;
    // The four densest stipples are written as a solid fill; lighter stipples fall through to no
    // fill.
    if (s == Qt::SolidPattern || (s >= Qt::Dense1Pattern && s <= Qt::Dense4Pattern)) {
        k.style = BS_SOLID;
    } else if (s >= Qt::HorPattern && s <= Qt::DiagCrossPattern) {
        // Indexed by the Qt style minus HorPattern, so the order follows Qt's enumeration:
        // horizontal, vertical, cross, backward diagonal, forward diagonal, diagonal cross.
        static const uint16_t hatch[] = {HS_HORIZONTAL, HS_VERTICAL, HS_CROSS, HS_BDIAGONAL,
                                         HS_FDIAGONAL, HS_DIAGCROSS};
        k.style = BS_HATCHED;
        k.hatch = hatch[s - Qt::HorPattern];
    } else {
        // Gradients, textures and the light stipples: no fill.
        return k;
    }
    k.color = ColorRef(c);
    return k;
}

// ---- clip: the one rectangle of the format, kept in a saved device context ------

void WmfPaintEngine::ResetClip()
{
    if (!clipped_)
        return;
    // Back to the context saved after the set-up; it holds the base objects, the fill
    // mode and the text colour of that moment.
    Record(META_RESTOREDC, {Word(-1)});
    // Saving again at once keeps exactly one saved context on the stack, so the next reset or
    // end() restores the same state.
    Record(META_SAVEDC, {});
    // Brings the engine's cached slots and keys into line with what the restore selected.
    RestoredContext();
    clipped_ = false;
}

void WmfPaintEngine::RestoredContext()
{
    // The objects the restore deselected are no longer needed.
    for (int slot : {penSlot_, brushSlot_, fontSlot_})
        if (slot != basePen_ && slot != baseBrush_ && slot != baseFont_ && slot >= 0)
            DeleteObject(slot);
    penSlot_ = basePen_;
    brushSlot_ = baseBrush_;
    fontSlot_ = baseFont_;
    // With the cached keys empty, the next Use call sees the base objects as selected and creates
    // an object for any other key.
    pen_ = PenKey{};
    brush_ = BrushKey{};
    font_ = FontKey{};
    fillMode_ = ALTERNATE;
    textColor_ = 0;
}

void WmfPaintEngine::ApplyClip(const QRectF& rect, Qt::ClipOperation op)
{
    // NoClip also forgets the remembered rectangle, so a later DirtyClipEnabled does not bring it
    // back.
    if (op == Qt::NoClip) {
        ResetClip();
        hasClipRect_ = false;
        return;
    }
    // The format can only narrow a clip, so a replacing clip, or the first one, starts from the
    // unclipped saved context. An intersecting clip only narrows the remembered rectangle, and the
    // player intersects the new rectangle with its current clip.
    if (op == Qt::ReplaceClip || !clipped_) {
        ResetClip();
        clipRect_ = rect;
    } else {
        clipRect_ = clipRect_.intersected(rect);
    }
    hasClipRect_ = true;
    // Parameters go bottom, right, top, left, rounded outward so that no pixel inside the
    // rectangle is cut: left 10.4 becomes 10 and right 99.2 becomes 100.
    Record(META_INTERSECTCLIPRECT,
           {Word(Coord(std::ceil(rect.bottom()))), Word(Coord(std::ceil(rect.right()))),
            Word(Coord(std::floor(rect.top()))), Word(Coord(std::floor(rect.left())))});
    clipped_ = true;
}

// ---- painting ---------------------------------------------------------------

bool WmfPaintEngine::begin(QPaintDevice*)
{
    records_.clear();
    slots_.clear();
    pendingRun_.clear();
    maxRecord_ = 0;
    maxObjects_ = 0;
    bytes_.clear();
    transform_ = QTransform();
    clipped_ = hasClipRect_ = false;

    // Window origin at 0,0 and window extent equal to the size, so one logical unit is one device
    // pixel; the extent record takes the height before the width.
    Record(META_SETWINDOWORG, {0, 0});
    Record(META_SETWINDOWEXT, {Word(size_.height()), Word(size_.width())});
    Record(META_SETBKMODE, {TRANSPARENT});
    Record(META_SETTEXTALIGN, {TA_BASELINE});
    Record(META_SETPOLYFILLMODE, {ALTERNATE});
    // The table was just cleared, so the base pen, brush and font take slots 0, 1 and 2.
    basePen_ = CreatePen(PenKey{});
    baseBrush_ = CreateBrush(BrushKey{});
    FontKey baseFont;
    baseFont.face = "Arial";
    baseFont.height = -12;
    baseFont_ = CreateFont(baseFont);
    Select(basePen_);
    Select(baseBrush_);
    Select(baseFont_);
    penSlot_ = basePen_;
    brushSlot_ = baseBrush_;
    fontSlot_ = baseFont_;
    // Every slot is a base one here, so this deletes nothing; it only empties the cached keys.
    RestoredContext();
    // This saved context, with the base objects and the set-up above, is what ResetClip and end()
    // restore to.
    Record(META_SAVEDC, {});
    setActive(true);
    return true;
}

bool WmfPaintEngine::end()
{
    // The pending run goes out first, so it is still drawn under the clip it was drawn with.
    FlushRun();
    // Pops the saved context; RestoredContext then deletes the objects the restore deselected.
    Record(META_RESTOREDC, {Word(-1)});
    RestoredContext();
    Record(META_EOF, {});
    Assemble();
    setActive(false);
    return true;
}

void WmfPaintEngine::updateState(const QPaintEngineState& state)
{
    const DirtyFlags flags = state.state();
    // A pending run belongs to the clip it was drawn under; flushing it only after the clip
    // changed would cut it by the new one.
    if (flags & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled))
        FlushRun();
    // The transform first: a clip arrives in the coordinates of the transform that
    // comes with it.
    if (flags & DirtyTransform)
        transform_ = state.transform();
    if (flags & DirtyPen)
        qpen_ = state.pen();
    if (flags & DirtyBrush)
        qbrush_ = state.brush();
    // A clip path becomes the bounding box of its device-space image, since the only clip the
    // format gets here is a rectangle.
    if (flags & DirtyClipPath)
        ApplyClip(transform_.map(state.clipPath()).boundingRect(), state.clipOperation());
    else if (flags & DirtyClipRegion)
        ApplyClip(transform_.mapRect(QRectF(state.clipRegion().boundingRect())),
                  state.clipOperation());
    else if (flags & DirtyClipEnabled) {
        // Turning clipping off ends the clip; turning it back on reapplies the remembered
        // rectangle if none is active.
        if (!state.isClipEnabled())
            ResetClip();
        else if (!clipped_ && hasClipRect_)
            ApplyClip(clipRect_, Qt::ReplaceClip);
    }
}

void WmfPaintEngine::PolylineRecords(const QPolygonF& line)
{
    // Each record holds up to 8000 points and the next one starts again at the last point written.
    // For 10000 points that gives points 0..7999, then 7999..9999 (2001 points). A lone final
    // point writes nothing.
    for (qsizetype start = 0; start + 1 < line.size(); start += MaxPolyPoints - 1) {
        const qsizetype n = std::min<qsizetype>(MaxPolyPoints, line.size() - start);
        std::vector<uint16_t> p{Word(static_cast<int>(n))};
        for (qsizetype i = start; i < start + n; ++i) {
            p.push_back(Word(Coord(line[i].x())));
            p.push_back(Word(Coord(line[i].y())));
        }
        Record(META_POLYLINE, p);
    }
}

void WmfPaintEngine::EmitRun(const QPolygonF& run, const PenKey& pen)
{
    // A run of fewer than two points draws nothing and leaves the pending run as it is.
    if (run.size() < 2)
        return;
    // Same pen, and the new run starts where the pending one ends: it is appended without
    // repeating the shared point.
    if (!pendingRun_.isEmpty() && pen == pendingPen_ && pendingRun_.last() == run.first()) {
        pendingRun_ += run.mid(1);
        return;
    }
    // Otherwise the pending run is written first, so records keep painting order.
    FlushRun();
    pendingRun_ = run;
    pendingPen_ = pen;
}

void WmfPaintEngine::FlushRun()
{
    if (pendingRun_.size() < 2)
        return;
    // The pending run is taken out and emptied before its records are written.
    const QPolygonF run = std::exchange(pendingRun_, QPolygonF());
    // The pen is selected only here, so a series continued over many calls costs one selection.
    UsePen(pendingPen_);
    PolylineRecords(run);
}

void WmfPaintEngine::Polyline(const QPolygonF& line)
{
    // With no visible pen nothing is drawn, not even pending runs are touched.
    const PenKey pen = PenFromState();
    if (pen == PenKey{} || line.size() < 2)
        return;
    // Pieces that leave the coordinate square are cut at its border.
    QPolygonF run;
    // Each segment is either kept whole, cut to the square, or, when wholly outside, ends the
    // current run.
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        QPointF a = line[i], b = line[i + 1];
        const bool whole = Inside(a) && Inside(b);
        if (!whole && !ClipSegment(a, b)) {
            EmitRun(run, pen);
            run.clear();
            continue;
        }
        // A cut start point that differs from the run's last point starts a new run.
        if (run.isEmpty())
            run << a;
        else if (run.last() != a) {
            EmitRun(run, pen);
            run = QPolygonF{a};
        }
        run << b;
        // The segment's end was cut off, so the next segment cannot continue from it. Example:
        // (0,0)→(40000,0)→(40000,10) keeps (0,0)–(30000,0), and the second segment lies wholly
        // outside.
        if (!whole && !Inside(line[i + 1])) {
            EmitRun(run, pen);
            run.clear();
        }
    }
    EmitRun(run, pen);
}

void WmfPaintEngine::Polygons(const QList<QPolygonF>& polygons, uint16_t fillMode)
{
    const PenKey pen = PenFromState();
    const BrushKey brush = BrushFromState();
    // Without a fill each polygon is stroked closed, its first point repeated at the end when
    // missing.
    if (brush == BrushKey{}) {
        for (const QPolygonF& p : polygons) {
            QPolygonF closed = p;
            if (!closed.isEmpty() && closed.first() != closed.last())
                closed << closed.first();
            Polyline(closed);
        }
        return;
    }
    QList<QPolygonF> clipped;
    qsizetype total = 0;
    for (const QPolygonF& p : polygons) {
        QPolygonF c = ClipPolygon(p);
        // The polygon records close themselves, so a repeated closing point is dropped; what keeps
        // fewer than three points is left out.
        if (c.size() > 1 && c.first() == c.last())
            c.removeLast();
        if (c.size() >= 3) {
            total += c.size();
            clipped << c;
        }
    }
    if (clipped.isEmpty())
        return;
    FlushRun();
    // Polygons whose points together exceed one record's limit lose their fill and keep their
    // outlines, each closed again.
    if (total > MaxPolyPoints) {
        // Too long for one record: no fill, the outline only.
        for (const QPolygonF& p : clipped)
            Polyline(QPolygonF(p) << p.first());
        return;
    }
    UsePen(pen);
    UseBrush(brush);
    UseFillMode(fillMode);
    std::vector<uint16_t> params;
    // One polygon: a META_POLYGON with its point count. Several: a META_POLYPOLYGON with the
    // polygon count and each count. Two triangles give 2, 3, 3 and then twelve coordinate words.
    if (clipped.size() == 1) {
        params.push_back(Word(static_cast<int>(clipped[0].size())));
    } else {
        params.push_back(Word(static_cast<int>(clipped.size())));
        for (const QPolygonF& p : clipped)
            params.push_back(Word(static_cast<int>(p.size())));
    }
    for (const QPolygonF& p : clipped)
        for (const QPointF& pt : p) {
            params.push_back(Word(Coord(pt.x())));
            params.push_back(Word(Coord(pt.y())));
        }
    Record(clipped.size() == 1 ? META_POLYGON : META_POLYPOLYGON, params);
}

void WmfPaintEngine::drawPath(const QPainterPath& path)
{
    if (path.isEmpty())
        return;
    // Curves are flattened into polygons already mapped to device pixels.
    const QList<QPolygonF> polygons = path.toSubpathPolygons(transform_);
    // Without a fill each subpath is drawn as a line as it stands, without being closed.
    if (BrushFromState() == BrushKey{}) {
        for (const QPolygonF& p : polygons)
            Polyline(p);
        return;
    }
    Polygons(polygons, path.fillRule() == Qt::WindingFill ? WINDING : ALTERNATE);
}

void WmfPaintEngine::drawPolygon(const QPointF* points, int count, PolygonDrawMode mode)
{
    QPolygonF polygon;
    polygon.reserve(count);
    for (int i = 0; i < count; ++i)
        polygon << transform_.map(points[i]);
    // PolylineMode strokes an open line; the winding mode fills with WINDING, and any other mode
    // with ALTERNATE.
    if (mode == PolylineMode)
        Polyline(polygon);
    else
        Polygons({polygon}, mode == WindingMode ? WINDING : ALTERNATE);
}

void WmfPaintEngine::drawLines(const QLineF* lines, int count)
{
    // A chart's line series comes as consecutive segments; joined ones become one
    // polyline.
    QPolygonF run;
    for (int i = 0; i < count; ++i) {
        const QPointF a = transform_.map(lines[i].p1());
        const QPointF b = transform_.map(lines[i].p2());
        // A segment that does not start where the run ends closes the run and starts a new one;
        // Polyline ignores the empty run of the first call.
        if (run.isEmpty() || run.last() != a) {
            Polyline(run);
            run = QPolygonF{a};
        }
        run << b;
    }
    Polyline(run);
}

void WmfPaintEngine::drawRects(const QRectF* rects, int count)
{
    for (int i = 0; i < count; ++i) {
        const QRectF& r = rects[i];
        // A rectangle's polygon has five points, the first repeated; Polygons drops the repeat.
        // Under rotation the result is a rotated quadrilateral.
        const QPolygonF p = transform_.map(QPolygonF(r));
        Polygons({p}, ALTERNATE);
    }
}

void WmfPaintEngine::drawPoints(const QPointF* points, int count)
{
    // Points use no pen object, but the pending run is written first to keep painting order.
    FlushRun();
    const QColor c = qpen_.color();
    if (qpen_.style() == Qt::NoPen || c.alpha() == 0)
        return;
    const uint32_t color = ColorRef(c);
    for (int i = 0; i < count; ++i) {
        const QPointF p = transform_.map(points[i]);
        // Points outside the square are skipped rather than moved to its border.
        if (!Inside(p))
            continue;
        // Colour low and high words, then y before x.
        Record(META_SETPIXEL, {static_cast<uint16_t>(color & 0xFFFF),
                               static_cast<uint16_t>(color >> 16), Word(Coord(p.y())),
                               Word(Coord(p.x()))});
    }
}

void WmfPaintEngine::drawTextItem(const QPointF& p, const QTextItem& item)
{
    const QString text = item.text();
    const QColor c = qpen_.color();
    if (text.isEmpty() || qpen_.style() == Qt::NoPen || c.alpha() == 0)
        return;
    const QPointF at = transform_.map(p);
    if (!Inside(at))
        return;
    // The pending run is flushed only once the text will actually be written.
    FlushRun();
    const QFont f = item.font();
    // Pixel size when set, otherwise points converted: 9 pt at 96 dpi is 12 px.
    const double px = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * dpi_ / 72.0;
    // The length of the transformed y axis scales the font height, so text scaled vertically grows
    // with it.
    const double vertical = std::hypot(transform_.m21(), transform_.m22());
    // GDI turns text counter-clockwise in tenths of a degree; with y pointing down a
    // Qt rotation is clockwise.
    const double angle = std::atan2(transform_.m12(), transform_.m11()) * 180.0 / M_PI;

    // p is the text's baseline origin, which the baseline alignment set in begin() expects.
    FontKey key;
    key.face = ToCp1251(encoder_, f.family());
    key.face.truncate(31);
    // Negative because a negative height selects by character height; clamped to 1..10000 pixels:
    // 12 px under a 2× scale becomes -24.
    key.height = static_cast<int16_t>(-std::clamp(std::lround(px * vertical), 1L, 10000L));
    // A Qt rotation of 90° clockwise (m12 = 1, m11 = 0) gives an angle of 90 and an escapement of
    // -900.
    key.escapement = static_cast<int16_t>(std::lround(-angle * 10.0));
    // Qt 6 font weights use the record's 100..900 scale, so bold (700) is written as 700.
    key.weight = static_cast<uint16_t>(std::clamp(static_cast<int>(f.weight()), 1, 1000));
    key.italic = f.italic();
    key.underline = f.underline();
    key.strikeout = f.strikeOut();
    UseFont(key);
    UseTextColor(ColorRef(c));

    // The length is the byte count before padding; an odd text gets one zero byte so the bytes
    // fill whole words. "abc" gives length 3, then the words 'a'|'b'<<8 and 'c', then y and x.
    QByteArray bytes = ToCp1251(encoder_, text);
    bytes.truncate(16000);
    const int length = static_cast<int>(bytes.size());
    if (bytes.size() % 2 != 0)
        bytes.append('\0');
    std::vector<uint16_t> params{Word(length)};
    for (qsizetype i = 0; i < bytes.size(); i += 2)
        params.push_back(static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) |
                                               static_cast<uint8_t>(bytes[i + 1]) << 8));
    params.push_back(Word(Coord(at.y())));
    params.push_back(Word(Coord(at.x())));
    Record(META_TEXTOUT, params);
}

void WmfPaintEngine::Assemble()
{
    std::vector<uint16_t> words;
    // Placeable header: key, handle, bounding box, units per inch, reserved, checksum
    // (the XOR of the ten words before it).
    words.insert(words.end(), {0xCDD7, 0x9AC6, 0, 0, 0, Word(size_.width()),
                               Word(size_.height()), Word(dpi_), 0, 0});
    uint16_t checksum = 0;
    for (uint16_t w : words)
        checksum ^= w;
    words.push_back(checksum);
    // Metafile header: memory type, 9 header words, version 3.0, total size in words,
    // object table size, largest record, no parameters.
    const uint32_t total = static_cast<uint32_t>(9 + records_.size());
    words.insert(words.end(),
                 {1, 9, 0x0300, static_cast<uint16_t>(total & 0xFFFF),
                  static_cast<uint16_t>(total >> 16), static_cast<uint16_t>(maxObjects_),
                  static_cast<uint16_t>(maxRecord_ & 0xFFFF), static_cast<uint16_t>(maxRecord_ >> 16),
                  0});
    words.insert(words.end(), records_.begin(), records_.end());
    // Words are written little-endian, low byte first.
    bytes_.resize(static_cast<qsizetype>(words.size() * 2));
    for (size_t i = 0; i < words.size(); ++i) {
        bytes_[static_cast<qsizetype>(2 * i)] = static_cast<char>(words[i] & 0xFF);
        bytes_[static_cast<qsizetype>(2 * i + 1)] = static_cast<char>(words[i] >> 8);
    }
}

// ---- the device -----------------------------------------------------------

WmfDevice::WmfDevice(const QSize& size, int dotsPerInch)
    : size_(size.boundedTo(QSize(30000, 30000)).expandedTo(QSize(1, 1))),
      dpi_(std::max(dotsPerInch, 1)),
      engine_(std::make_unique<WmfPaintEngine>(size_, dpi_))
{
}

WmfDevice::~WmfDevice() = default;

QPaintEngine* WmfDevice::paintEngine() const { return engine_.get(); }

// Empty until a painting on this device has ended.
QByteArray WmfDevice::Bytes() const { return engine_->Bytes(); }

bool WmfDevice::Save(const QString& fileName, QString* error) const
{
    // Saved as the program's other files are, so that a failure reads the same and
    // in Russian whatever the locale (Qt's own texts are the C library's there).
    const QByteArray bytes = Bytes();
    // A failed write comes as IniWriteError; its reason is copied only when the caller asked for
    // it, and false is returned.
    try {
        // The file name is converted with Qt's local 8-bit encoding for file names.
        SaveWholeFile(QFile::encodeName(fileName).toStdString(), std::string_view(bytes.constData(), bytes.size()));
    } catch (const IniWriteError& e) {
        if (error != nullptr)
            *error = QString::fromStdString(e.Reason());
        return false;
    }
    return true;
}

// All sizes come from the bounded constructor values; millimetres are derived from dpi: 960 px at
// 96 dpi is 254 mm.
int WmfDevice::metric(PaintDeviceMetric m) const
{
    switch (m) {
    case PdmWidth: return size_.width();
    case PdmHeight: return size_.height();
    case PdmWidthMM: return static_cast<int>(std::lround(size_.width() * 25.4 / dpi_));
    case PdmHeightMM: return static_cast<int>(std::lround(size_.height() * 25.4 / dpi_));
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 24;
    case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return dpi_;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
    default: return QPaintDevice::metric(m);
    }
}

}  // namespace kord4
