#pragma once

#include "ConnectionParams.h"
#include "MemorySerialPort.h"
#include "PrinterProtocol.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

// The device's side of one exchange is the fuzz input: the port plays it back, everything the
// protocol writes is taken and forgotten. The first byte picks a way into the protocol.
struct FuzzRig
{
    FuzzRig(const uint8_t *data, size_t size)
        : selector(size > 0 ? data[0] : 0)
    {
        if (size > 1)
            port->input = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
        params->Timeout = 50;
    }

    uint8_t selector;
    std::shared_ptr<MemorySerialPort> port = std::make_shared<MemorySerialPort>();
    TConnectionParamsPtr params = std::make_shared<TConnectionParams>();
};
