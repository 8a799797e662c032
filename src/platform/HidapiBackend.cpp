/*
 * Implements HidBackend on top of hidapi: it enumerates every device, opens a device by path,
 * writes a report and closes it, using the hid_device pointer cast to Handle as the handle. hidapi
 * is initialised on the first enumerate or open and shut down in the destructor only if that
 * initialisation succeeded. Wide strings from hidapi become QString, and a null string becomes an
 * empty one.
 */
#include "platform/HidBackend.h"

#include <hidapi/hidapi.h>

namespace {

QString fromWide(const wchar_t* s)
{
    return s ? QString::fromWCharArray(s) : QString();
}

class HidapiBackend final : public HidBackend
{
public:
    ~HidapiBackend() override
    {
        if (m_initialised)
            hid_exit();
    }

    QList<HidDeviceInfo> enumerate() override
    {
        QList<HidDeviceInfo> out;
        if (!init())
            return out;
        // Vendor and product 0 ask hidapi for all devices.
        hid_device_info* list = hid_enumerate(0, 0);
        for (hid_device_info* d = list; d; d = d->next) {
            HidDeviceInfo info;
            info.vendorId = d->vendor_id;
            info.productId = d->product_id;
            info.serial = fromWide(d->serial_number);
            info.manufacturer = fromWide(d->manufacturer_string);
            info.product = fromWide(d->product_string);
            // A null path becomes an empty rawPath rather than being dereferenced.
            info.rawPath = QString::fromLocal8Bit(d->path ? d->path : "");
            out.append(info);
        }
        hid_free_enumeration(list);
        return out;
    }

    Handle open(const QString& rawPath, QString* error) override
    {
        if (!init()) {
            *error = QStringLiteral("hid_init failed");
            return 0;
        }
        // The path is converted back through the local 8-bit encoding, the same conversion
        // enumerate used in reverse.
        hid_device* dev = hid_open_path(rawPath.toLocal8Bit().constData());
        if (!dev) {
            *error = fromWide(hid_error(nullptr));
            if (error->isEmpty())
                *error = QStringLiteral("cannot open %1").arg(rawPath);
            return 0;
        }
        return reinterpret_cast<Handle>(dev);
    }

    bool write(Handle h, const QByteArray& report, QString* error) override
    {
        auto* dev = reinterpret_cast<hid_device*>(h);
        const int n = hid_write(dev, reinterpret_cast<const unsigned char*>(report.constData()),
                                static_cast<size_t>(report.size()));
        // Success means hidapi reported exactly the report's byte count.
        if (n == report.size())
            return true;
        // A short count is as much a failure as -1: the device did not take the report.
        *error = n < 0 ? fromWide(hid_error(dev))
                       : QStringLiteral("short write: %1 of %2 bytes").arg(n).arg(report.size());
        if (error->isEmpty())
            *error = QStringLiteral("write failed");
        return false;
    }

    void close(Handle h) override { hid_close(reinterpret_cast<hid_device*>(h)); }

private:
    bool init()
    {
        // A failed hid_init leaves m_initialised false, so the next call tries again.
        if (!m_initialised)
            m_initialised = hid_init() == 0;
        return m_initialised;
    }
    bool m_initialised = false;
};

} // namespace

std::unique_ptr<HidBackend> makeHidapiBackend()
{
    return std::make_unique<HidapiBackend>();
}
