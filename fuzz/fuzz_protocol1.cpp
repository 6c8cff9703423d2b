/*
 * Drives TPrinterProtocol2 with the fuzz input as the traffic on the rig's port; the low bit of
 * rig.selector picks between reading one frame and sending one fixed command.
 */
#include "Exceptions.h"
#include "FuzzSupport.h"
#include "PrinterProtocol2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzRig rig(data, size);
    rig.params->MaxAnsCount = 2;
    rig.params->MaxCmdCount = 2;
    TPrinterProtocol2 protocol(rig.port, rig.params);
    try {
        if (rig.selector & 1) {
            // One frame: its data can never be longer than its length field allows.
            protocol.ReadFrame();
            if (protocol.Output().size() > 0xFFFF - 2)
                __builtin_trap();
        } else {
            TCommandRec command;
            command.Command = QByteArray::fromHex("ee 8f9f01");
            command.Timeout = 100;
            // No check follows the send, so this path fails only on a crash or on a throw outside
            // the Exception family.
            protocol.Send(command);
        }
    } catch (const Exception &) {
    }
    return 0;
}
