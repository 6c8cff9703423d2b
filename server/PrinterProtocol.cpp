/*
 * Picks the protocol factory for a type; the three factories are built once, on first call.
 */
#include "PrinterProtocol.h"

#include "PrinterProtocol2.h"
#include "PrinterProtocol3.h"
#include "PrinterProtocolStd.h"

const TPrinterProtocolFactory &ProtocolFactoryClass(int AProtocolType)
{
    static const TPrinterProtocolStdFactory std;
    static const TPrinterProtocol2Factory framed;
    static const TPrinterProtocol3Factory channel;
    // Negative and unknown types get the standard one.
    switch (AProtocolType) {
    case 1:
        return framed;
    case 2:
        return channel;
    default:
        return std;
    }
}
