/*
 * Drives TPrinterProtocol with the fuzz input as the traffic on the rig's port: the low bit of
 * rig.selector picks between reading one answer frame and sending one fixed command.
 */
#include "Exceptions.h"
#include "FuzzSupport.h"
#include "PrinterProtocolStd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzRig rig(data, size);
    TPrinterProtocol protocol(rig.port, rig.params);
    // Only the Exception family is caught; anything else thrown escapes and fails the run like a
    // crash.
    try {
        if (rig.selector & 1) {
            // One answer frame, as read after an ACK.
            if (protocol.ReadAnswerData() && protocol.Output().size() > 255)
                __builtin_trap();
        } else {
            TCommandRec command;
            command.Command = QByteArray::fromHex("11 1e000000");
            command.Timeout = 100;
            protocol.Send(command);
            if (command.Answer.size() > 255)
                __builtin_trap();
        }
    } catch (const Exception &) {
    }
    return 0;
}
