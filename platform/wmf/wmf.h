// A paint device that records what is painted on it as a Windows metafile: the
// placeable ("Aldus") form of the 16-bit metafile, which Windows programs, word
// processors and LibreOffice open, not the enhanced form.
//
// Painting is turned into GDI records: pens, solid brushes, fonts with the Cyrillic
// character set, polylines, polygons, text in Windows-1251, rectangle clips and the
// object selections and deletions between them. One logical unit is one device
// pixel; the header's bounding box is the device's size and its units per inch are
// the device's resolution. What the format cannot hold is left out: images and
// pixmaps are skipped, a gradient fill draws no fill (its outline stays), and
// coordinates are clipped to the 16-bit range the records hold. Long polylines are
// split over several records.
#pragma once

#include <QByteArray>
#include <QPaintDevice>
#include <QSize>
#include <QString>
#include <memory>

namespace kord4 {

class WmfPaintEngine;

class WmfDevice : public QPaintDevice {
public:
    explicit WmfDevice(const QSize& size, int dotsPerInch = 96);
    ~WmfDevice() override;
    WmfDevice(const WmfDevice&) = delete;
    WmfDevice& operator=(const WmfDevice&) = delete;

    QPaintEngine* paintEngine() const override;

    // The metafile as painted so far (complete once the painter has ended).
    QByteArray Bytes() const;
    // Writes the metafile to a temporary file beside fileName and renames it over
    // fileName, so a failed write leaves an older file whole. False with the reason
    // in *error when the file cannot be written.
    bool Save(const QString& fileName, QString* error = nullptr) const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize size_;
    int dpi_;
    std::unique_ptr<WmfPaintEngine> engine_;
};

}  // namespace kord4
