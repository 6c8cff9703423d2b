#include "Exceptions.h"
#include "FuzzSupport.h"
#include "PrinterProtocol3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzRig rig(data, size);
    TPrinterProtocol3 protocol(rig.port, rig.params);
    try {
        if (rig.selector & 1) {
            // An answer frame of the current number, selection already done.
            protocol.SetFrameNumber(rig.selector >> 1);
            protocol.ReadFrame();
        } else {
            TCommandRec command;
            command.Command = QByteArray::fromHex("ee 010203");
            command.Timeout = 100;
            protocol.Send(command);
            // The link's time-out is the link's again, whatever came.
            if (rig.params->Timeout != 50)
                __builtin_trap();
        }
    } catch (const Exception &) {
    }
    return 0;
}
