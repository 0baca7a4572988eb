#pragma once

#include "platform/PortIo.h"

// The speaker's ports through /dev/port, where the process may open it; elsewhere reads give 0
// and writes are dropped. Only the three speaker ports are ever touched.
class DevPortIo final : public PortIo {
public:
    DevPortIo();
    ~DevPortIo() override;
    DevPortIo(const DevPortIo&) = delete;
    DevPortIo& operator=(const DevPortIo&) = delete;

    BYTE inPort(WORD port) override;
    void outPort(WORD port, BYTE value) override;

private:
    static bool isSpeakerPort(WORD port);
    int m_fd = -1;
};
