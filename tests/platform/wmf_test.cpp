// The Windows-metafile writer: what painting becomes, read back record by record.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTemporaryDir>
#include <functional>

#include "cp1251.h"
#include "wmf.h"
#include "wmf_reader.h"

namespace kord4 {
namespace {

using test::ReadWmf;
using test::WmfFile;
using test::WmfRecord;

// Builds a device of the given size (400 by 300 unless another is passed) and lets the callback
// paint on it. The painter is ended before the bytes are taken, so every record of the drawing is
// in what ReadWmf parses.
WmfFile Paint(const std::function<void(QPainter&)>& draw, QSize size = QSize(400, 300))
{
    WmfDevice device(size);
    QPainter p(&device);
    draw(p);
    p.end();
    return ReadWmf(device.Bytes());
}

// Every point of every POLYLINE record, in order.
std::vector<std::vector<QPoint>> Polylines(const WmfFile& f)
{
    // For each POLYLINE record, parameter 0 is the point count and point i sits in parameters 1 +
    // 2i and 2 + 2i. A record with parameters 2, 0, 0, 10, 5 gives the points (0, 0) and (10, 5).
    std::vector<std::vector<QPoint>> out;
    for (const WmfRecord* r : f.All(test::WmfPolyline)) {
        std::vector<QPoint> line;
        for (int i = 0; i < r->Param(0); ++i)
            line.emplace_back(r->Param(1 + 2 * i), r->Param(2 + 2 * i));
        out.push_back(line);
    }
    return out;
}

// Four rounds of pen, brush, clip and text run on a 780 by 420 device, the fourth colour repeating
// the first. The header must describe that device, and CheckObjects, which reports problems as
// text, must return an empty string.
TEST(WmfWriter, HeaderChecksumAndObjectTable)
{
    const WmfFile f = Paint([](QPainter& p) {
        for (QColor c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue), QColor(Qt::red)}) {
            p.setPen(QPen(c, 2));
            p.drawLine(10, 10, 100, 100);
            p.setBrush(c);
            p.drawRect(20, 20, 30, 30);
            p.setClipRect(5, 5, 200, 200);
            p.drawText(QPointF(30, 40), "x");
            p.setClipping(false);
        }
    }, QSize(780, 420));
    // Asserted rather than expected: after a parse error the header fields below would not
    // describe the file, so the test stops here.
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.key, 0x9AC6CDD7u);
    // The checksum stored in the header must equal the one the reader computes itself from the
    // header words.
    EXPECT_EQ(f.checksum, f.computedChecksum);
    EXPECT_EQ(f.left, 0);
    EXPECT_EQ(f.top, 0);
    // The bounds are the device size in pixels from a zero origin: 780 by 420 here.
    EXPECT_EQ(f.right, 780);
    EXPECT_EQ(f.bottom, 420);
    EXPECT_EQ(f.inch, 96);
    EXPECT_EQ(f.type, 1);
    EXPECT_EQ(f.headerSize, 9);
    EXPECT_EQ(f.version, 0x0300);
    // The largest record size the header states must equal the largest record the reader actually
    // met.
    EXPECT_EQ(f.maxRecord, f.largestRecord);
    EXPECT_EQ(test::CheckObjects(f), "");
    // Equal pens are made once while selected; a changed pen replaces the old one.
    EXPECT_LE(f.objects, 8);
}

// Each case paints on a fresh default-sized device and then checks the parsed file with its own
// callback. The loop at the end runs the checks every case shares before the case's own.
TEST(WmfWriter, WhatEachKindOfPaintingBecomes)
{
    struct Case {
        const char* name;
        std::function<void(QPainter&)> draw;
        std::function<void(const WmfFile&)> check;
    };
    const Case cases[] = {
        {"a line series' segments join into one polyline",
         [](QPainter& p) {
             // An unusual colour, so the check can tell this pen from any other by its packed RGB
             // value 0x123456.
             p.setPen(QPen(QColor(0x12, 0x34, 0x56), 1));
             const QLineF lines[] = {{0, 0, 10, 5}, {10, 5, 20, 0}, {20, 0, 30, 8}};
             p.drawLines(lines, 3);
         },
         [](const WmfFile& f) {
             const auto lines = Polylines(f);
             // The three segments share their end points, so one record of four points holds them
             // all: (0,0), (10,5), (20,0), (30,8).
             ASSERT_EQ(lines.size(), 1u);
             EXPECT_EQ(lines[0], (std::vector<QPoint>{{0, 0}, {10, 5}, {20, 0}, {30, 8}}));
             const auto pens = f.All(test::WmfCreatePen);
             ASSERT_FALSE(pens.empty());
             EXPECT_EQ(test::PenRgb(*pens.back()), 0x123456u);
         }},
        {"segments drawn one call each join too, until the pen or the clip changes",
         [](QPainter& p) {
             p.setPen(Qt::red);
             p.drawLine(QPointF(0, 0), QPointF(10, 10));
             p.drawLine(QPointF(10, 10), QPointF(20, 0));
             p.drawLine(QPointF(20, 0), QPointF(30, 10));
             p.setPen(Qt::blue);
             p.drawLine(QPointF(30, 10), QPointF(40, 0));
             p.setClipRect(0, 0, 100, 100);
             p.drawLine(QPointF(40, 0), QPointF(50, 10));
             p.drawLine(QPointF(60, 0), QPointF(70, 10));  // not where the last ended
         },
         [](const WmfFile& f) {
             const auto lines = Polylines(f);
             // Four runs: the three red segments as four points, the blue segment before the clip,
             // the blue segment after it, and the last segment, which starts at (60, 0) instead of
             // (50, 10).
             ASSERT_EQ(lines.size(), 4u);
             EXPECT_EQ(lines[0].size(), 4u);
             EXPECT_EQ(lines[1], (std::vector<QPoint>{{30, 10}, {40, 0}}));
             EXPECT_EQ(lines[2], (std::vector<QPoint>{{40, 0}, {50, 10}}));
             // The clip came between the blue lines, before the third one.
             size_t clipAt = 0, thirdAt = 0;
             // Finds the index of the last clip record and the index of the record that the third
             // polyline pointer addresses. The comparison relies on All returning pointers into
             // records.
             for (size_t i = 0; i < f.records.size(); ++i) {
                 if (f.records[i].function == test::WmfIntersectClipRect) clipAt = i;
                 if (&f.records[i] == f.All(test::WmfPolyline)[2]) thirdAt = i;
             }
             EXPECT_LT(clipAt, thirdAt);
             // Zero is also the not-found value, so this check shows that a clip record was
             // written at all.
             EXPECT_GT(clipAt, 0u);
         }},
        {"a long polyline is split, each record starting where the last ended",
         [](QPainter& p) {
             // Point i is (i % 400, i / 100), giving 20000 points, more than one record takes
             // here.
             p.setPen(Qt::black);
             QPolygonF line;
             for (int i = 0; i < 20000; ++i)
                 line << QPointF(i % 400, i / 100);
             p.drawPolyline(line);
         },
         [](const WmfFile& f) {
             const auto lines = Polylines(f);
             // Each split record repeats the point where the previous one stopped, so three
             // records carry 20000 + 2 points. With 8000-point records, these are 8000, 8000 and
             // 4002.
             ASSERT_EQ(lines.size(), 3u);
             size_t points = 0;
             for (size_t i = 0; i < lines.size(); ++i) {
                 EXPECT_LE(lines[i].size(), 8000u);
                 points += lines[i].size();
                 if (i > 0) {
                     EXPECT_EQ(lines[i].front(), lines[i - 1].back());
                 }
             }
             EXPECT_EQ(points, 20000u + 2);
             // The last point, i = 19999, is (19999 % 400, 19999 / 100) = (399, 199).
             EXPECT_EQ(lines.back().back(), QPoint(19999 % 400, 199));
         }},
        {"coordinates beyond 16 bits are cut at the border of the range",
         [](QPainter& p) {
             p.setPen(Qt::black);
             // The horizontal line crosses the whole 16-bit range and is cut to x = -30000 and x =
             // 30000. The second line lies wholly beyond -30000 and gives no record.
             p.drawLine(QPointF(-100000, 50), QPointF(100000, 50));
             p.drawLine(QPointF(-100000, -100000), QPointF(-90000, -90000));  // all outside
         },
         [](const WmfFile& f) {
             const auto lines = Polylines(f);
             // Only the first line leaves a record.
             ASSERT_EQ(lines.size(), 1u);
             ASSERT_EQ(lines[0].size(), 2u);
             EXPECT_EQ(lines[0][0], QPoint(-30000, 50));
             EXPECT_EQ(lines[0][1], QPoint(30000, 50));
         }},
        {"a solid fill is a polygon with a solid brush",
         [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(0xF0, 0xF0, 0xF0));
             // A rectangle has four corners, so the polygon record's point count is 4.
             p.drawRect(QRectF(0, 0, 100, 50));
         },
         [](const WmfFile& f) {
             const auto polygons = f.All(test::WmfPolygon);
             ASSERT_EQ(polygons.size(), 1u);
             EXPECT_EQ(polygons[0]->Param(0), 4);
             const auto brushes = f.All(test::WmfCreateBrush);
             ASSERT_EQ(brushes.size(), 2u);  // the base null brush and this one
             EXPECT_EQ(brushes[1]->params[0], 0);  // BS_SOLID
             EXPECT_EQ(test::BrushRgb(*brushes[1]), 0xF0F0F0u);
         }},
        {"a gradient fill is left out, its outline stays",
         [](QPainter& p) {
             QLinearGradient g(0, 0, 100, 0);
             g.setColorAt(0, Qt::red);
             g.setColorAt(1, Qt::blue);
             // The brush stays the gradient for both rectangles, so neither fill reaches the file.
             // Only the second rectangle's black outline does, as a polyline closed by repeating
             // its first point at its end.
             p.setBrush(g);
             p.setPen(Qt::NoPen);
             p.drawRect(0, 0, 100, 50);
             p.setPen(Qt::black);
             p.drawRect(0, 0, 100, 50);
         },
         [](const WmfFile& f) {
             EXPECT_TRUE(f.All(test::WmfPolygon).empty());
             const auto lines = Polylines(f);
             ASSERT_EQ(lines.size(), 1u);
             EXPECT_EQ(lines[0].front(), lines[0].back());
         }},
        {"pictures are left out",
         [](QPainter& p) {
             // A pixmap and an image converted from it: neither may give a polygon, polyline or
             // text record.
             QPixmap pm(20, 20);
             pm.fill(Qt::red);
             p.drawPixmap(0, 0, pm);
             p.drawImage(QPointF(30, 30), pm.toImage());
         },
         [](const WmfFile& f) {
             EXPECT_TRUE(f.All(test::WmfPolygon).empty());
             EXPECT_TRUE(f.All(test::WmfPolyline).empty());
             EXPECT_TRUE(f.All(test::WmfTextOut).empty());
         }},
        {"a path with a hole fills as one polypolygon",
         [](QPainter& p) {
             QPainterPath path;
             path.addRect(0, 0, 100, 100);
             // The inner square lies within the outer one, so the path's fill has a hole.
             // Parameter 0 of the single POLYPOLYGON record is its polygon count, 2.
             path.addRect(25, 25, 50, 50);
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::blue);
             p.drawPath(path);
         },
         [](const WmfFile& f) {
             const auto pp = f.All(test::WmfPolyPolygon);
             ASSERT_EQ(pp.size(), 1u);
             EXPECT_EQ(pp[0]->Param(0), 2);
         }},
        {"text is Windows-1251 at its baseline in a Cyrillic font",
         [](QPainter& p) {
             // The font record must carry the negated pixel size, 13 becoming -13, and weight 700
             // for bold.
             QFont font("DejaVu Sans");
             font.setPixelSize(13);
             font.setBold(true);
             p.setFont(font);
             p.setPen(QColor(0x00, 0x00, 0xFF));
             p.drawText(QPointF(12, 34), QString::fromUtf8("График ё Ω"));
         },
         [](const WmfFile& f) {
             // Qt may hand the text over in runs (one per script); together they are
             // the text, each on the same baseline.
             const auto texts = f.All(test::WmfTextOut);
             ASSERT_FALSE(texts.empty());
             QByteArray all;
             for (const WmfRecord* t : texts) {
                 // Each run's bytes are appended in record order, so together the runs must
                 // rebuild the whole string.
                 all += test::TextOutBytes(*t);
                 EXPECT_EQ(t->Param(t->params.size() - 2), 34);  // y of the baseline
             }
             // The code page has no omega: it becomes "?".
             EXPECT_EQ(all.toStdString(), test::Cp1251("График ё ?"));
             EXPECT_EQ(texts[0]->Param(texts[0]->params.size() - 1), 12);  // x
             const auto fonts = f.All(test::WmfCreateFont);
             ASSERT_FALSE(fonts.empty());
             EXPECT_EQ(test::FontCharset(*fonts.back()), 204);
             EXPECT_EQ(test::FontHeight(*fonts.back()), -13);
             EXPECT_EQ(test::FontWeight(*fonts.back()), 700);
             // The text colour is the pen colour 0x0000FF, stored as two 16-bit parameters.
             const auto colors = f.All(test::WmfSetTextColor);
             ASSERT_FALSE(colors.empty());
             EXPECT_EQ(colors.back()->params[0], 0);       // red, green
             EXPECT_EQ(colors.back()->params[1], 0x00FF);  // blue
         }},
        {"a transform moves and scales what is drawn",
         [](QPainter& p) {
             // Points go through the scale and then the translation: (0,0) becomes (100,50), and
             // (10,10) becomes (20,20) and then (120,70).
             p.translate(100, 50);
             p.scale(2, 2);
             p.setPen(Qt::black);
             p.drawLine(0, 0, 10, 10);
         },
         [](const WmfFile& f) {
             const auto lines = Polylines(f);
             ASSERT_EQ(lines.size(), 1u);
             EXPECT_EQ(lines[0], (std::vector<QPoint>{{100, 50}, {120, 70}}));
         }},
        {"a clip is a rectangle in device coordinates; a new clip replaces it",
         [](QPainter& p) {
             p.translate(10, 20);
             // The clip rectangle (0,0,50,40) moved by (10,20) is left 10, top 20, right 60,
             // bottom 60 in device coordinates. The second clip's left is 10 + 5 = 15.
             p.setClipRect(QRect(0, 0, 50, 40));
             p.setPen(Qt::black);
             p.drawLine(0, 0, 100, 100);
             p.setClipRect(QRect(5, 5, 10, 10));
             p.drawLine(0, 0, 100, 100);
         },
         [](const WmfFile& f) {
             const auto clips = f.All(test::WmfIntersectClipRect);
             ASSERT_EQ(clips.size(), 2u);
             // bottom, right, top, left
             EXPECT_EQ(clips[0]->Param(0), 60);
             EXPECT_EQ(clips[0]->Param(1), 60);
             EXPECT_EQ(clips[0]->Param(2), 20);
             EXPECT_EQ(clips[0]->Param(3), 10);
             EXPECT_EQ(clips[1]->Param(3), 15);
             // The second clip starts from the unclipped context.
             size_t restores = 0;
             for (const WmfRecord& r : f.records) {
                 if (r.function == test::WmfRestoreDC) ++restores;
                 if (&r == clips[1]) break;
             }
             EXPECT_EQ(restores, 1u);
             EXPECT_EQ(test::CheckObjects(f), "");
         }},
    };
    // SCOPED_TRACE adds the case name to every failure inside the loop. The shared checks run
    // before the case's own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WmfFile f = Paint(c.draw);
        ASSERT_EQ(f.error, "");
        EXPECT_EQ(test::CheckObjects(f), "");
        c.check(f);
    }
}

// The save first replaces an existing, larger file and then meets folders that cannot hold it.
TEST(WmfWriter, SaveReplacesTheFileWholeOrReportsWhy)
{
    QTemporaryDir dir;
    WmfDevice device(QSize(100, 100));
    {
        QPainter p(&device);
        p.drawLine(0, 0, 50, 50);
    }
    const QString target = dir.filePath("chart.wmf");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old file is 100000 bytes, larger than the metafile, so any of its bytes left past
        // the new end would make the comparison below fail.
        old.write(QByteArray(100000, 'x'));
    }
    QString error;
    ASSERT_TRUE(device.Save(target, &error)) << error.toStdString();
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), device.Bytes());
    // Nothing is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"chart.wmf"});

    // Folders that cannot take the file: the reason comes back, an older file
    // stays as it was.
    const QString notAFolder = dir.filePath("plain-file");
    {
        QFile plain(notAFolder);
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.write("old");
    }
    // One path runs through a plain file and the other through a folder that does not exist. Both
    // saves must fail and say why.
    for (const QString& path : {notAFolder + "/chart.wmf", dir.filePath("missing/chart.wmf")}) {
        SCOPED_TRACE(path.toStdString());
        error.clear();
        EXPECT_FALSE(device.Save(path, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    QFile plain(notAFolder);
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    // The failed saves must not have touched the plain file that stands where a folder was wanted.
    EXPECT_EQ(plain.readAll(), QByteArray("old"));

    // A read-only folder (where the account honours folder permissions).
    const QString locked = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    // The owner keeps read and search permission but not write.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    if (!QFileInfo(locked).isWritable()) {
        error.clear();
        EXPECT_FALSE(device.Save(locked + "/chart.wmf", &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // Write permission is given back before the temporary folder is removed.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
}  // namespace kord4
