#pragma once

#include "platform/PortIo.h"

#include <QByteArray>

// The speaker's ports through /dev/port, where the process may open it; elsewhere reads give 0
// and writes are dropped. Only the three speaker ports are ever touched, and the device is only
// opened on their first use: the family that uses them never runs here.
class DevPortIo final : public PortIo {
public:
    // Tests name a plain file standing in for the port space.
    explicit DevPortIo(QByteArray device = QByteArrayLiteral("/dev/port"));
    ~DevPortIo() override;
    DevPortIo(const DevPortIo&) = delete;
    DevPortIo& operator=(const DevPortIo&) = delete;

    BYTE inPort(WORD port) override;
    void outPort(WORD port, BYTE value) override;

private:
    static bool isSpeakerPort(WORD port);
    // The open device, opened at the first call; -1 when it cannot be.
    int device();

    QByteArray m_path;
    int m_fd = -1;
    bool m_tried = false;
};
