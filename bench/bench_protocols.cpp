// Frame encoding and decoding of the three device protocols. Decoding runs the protocols' own
// readers over an in-memory port, so it includes their byte-by-byte reads and (disabled) log
// calls, as on a line.

#include "MemorySerialPort.h"
#include "PrinterProtocol2.h"
#include "PrinterProtocol3.h"
#include "PrinterProtocolStd.h"
#include "ProtocolFrames.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <memory>

using namespace ProtocolFrames;

namespace {

// Seeded with the size itself, so each size gets the same random bytes on every run and every
// benchmark that asks for it.
QByteArray payload(qsizetype size, bool worstCase = false)
{
    if (worstCase)
        return QByteArray(size, char(0x8F)); // every byte stuffed
    QByteArray data(size, '\0');
    QRandomGenerator rng(size);
    for (char &c : data)
        c = char(rng.bounded(256));
    return data;
}

// Called after the loop, once iterations() is final; encoders pass the payload size, decoders the
// size of the encoded or stuffed input, so throughput is measured on what each one actually reads.
void setBytes(benchmark::State &state, qsizetype size)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void BM_EncodeStd(benchmark::State &state)
{
    const QByteArray data = payload(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeStd(data));
    setBytes(state, data.size());
}
BENCHMARK(BM_EncodeStd)->Arg(8)->Arg(255);

void BM_EncodeFramed(benchmark::State &state)
{
    // A nonzero second argument picks the worst-case payload; 0x1234 is passed as the frame
    // number.
    const QByteArray data = payload(state.range(0), state.range(1) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeFramed(data, 0x1234));
    setBytes(state, data.size());
}
BENCHMARK(BM_EncodeFramed)->Args({8, 0})->Args({255, 0})->Args({4096, 0})->Args({4096, 1});

void BM_EncodeChannel(benchmark::State &state)
{
    const QByteArray data = payload(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeChannel(data, 7));
    setBytes(state, data.size());
}
BENCHMARK(BM_EncodeChannel)->Arg(8)->Arg(255)->Arg(4096);

void BM_Unstuff(benchmark::State &state)
{
    // Stuffing happens once, outside the loop, so only Unstuff is timed; out is cleared each pass
    // so it does not keep growing.
    const QByteArray stuffed = Stuff(payload(state.range(0), state.range(1) != 0));
    QByteArray out;
    for (auto _ : state) {
        out.clear();
        benchmark::DoNotOptimize(Unstuff(stuffed.constData(), stuffed.size(), out));
    }
    setBytes(state, stuffed.size());
}
BENCHMARK(BM_Unstuff)->Args({4096, 0})->Args({4096, 1});

void BM_DecodeStd(benchmark::State &state)
{
    auto port = std::make_shared<MemorySerialPort>();
    auto params = std::make_shared<TConnectionParams>();
    TPrinterProtocol protocol(port, params);
    const QByteArray frame = EncodeStd(payload(state.range(0)));
    for (auto _ : state) {
        // Reset with the frame inside the loop, so each read starts from the whole frame rather
        // than from what the previous read left.
        port->reset(frame);
        benchmark::DoNotOptimize(protocol.ReadAnswerData());
    }
    setBytes(state, frame.size());
}
BENCHMARK(BM_DecodeStd)->Arg(8)->Arg(255);

void BM_DecodeFramed(benchmark::State &state)
{
    auto port = std::make_shared<MemorySerialPort>();
    auto params = std::make_shared<TConnectionParams>();
    TPrinterProtocol2 protocol(port, params);
    const QByteArray frame = EncodeFramed(payload(state.range(0), state.range(1) != 0), 0x1234);
    for (auto _ : state) {
        port->reset(frame);
        benchmark::DoNotOptimize(protocol.ReadFrame());
    }
    setBytes(state, frame.size());
}
BENCHMARK(BM_DecodeFramed)->Args({8, 0})->Args({255, 0})->Args({4096, 0})->Args({4096, 1});

void BM_DecodeChannel(benchmark::State &state)
{
    auto port = std::make_shared<MemorySerialPort>();
    auto params = std::make_shared<TConnectionParams>();
    TPrinterProtocol3 protocol(port, params);
    // Set to 7, the same number the frame below is encoded with.
    protocol.SetFrameNumber(7);
    const QByteArray frame = EncodeChannel(payload(state.range(0)), 7);
    for (auto _ : state) {
        port->reset(frame);
        benchmark::DoNotOptimize(protocol.ReadFrame());
    }
    setBytes(state, frame.size());
}
BENCHMARK(BM_DecodeChannel)->Arg(8)->Arg(255)->Arg(4096);

// One whole command exchange of each protocol against a scripted device.
void BM_Exchange(benchmark::State &state)
{
    // The same value picks the protocol from CreatePrinterProtocol and the branch of the scripted
    // device below: 0, 1, or any other value.
    const int type = int(state.range(0));
    auto port = std::make_shared<MemorySerialPort>();
    auto params = std::make_shared<TConnectionParams>();
    const IPrinterProtocolPtr protocol = CreatePrinterProtocol(type, port, params);
    const QByteArray answer = payload(48);
    // Captured by reference, so it keeps rising across iterations and every framed answer carries
    // the next number.
    quint16 number = 0;
    // Each write is answered at once by appending to the port's input: for type 0, ENQ gets NAK
    // and an STX frame gets ACK plus the encoded answer; for type 1, the sync frame gets a
    // two-byte zero frame and anything else the answer; otherwise, the select byte gets
    // ProtocolSelected and other writes get the answer on the channel taken from byte 2 of the
    // write.
    port->onWrite = [&](MemorySerialPort &p, const QByteArray &w) {
        switch (type) {
        case 0:
            if (w == QByteArray(1, ENQ))
                p.input += NAK;
            else if (w.startsWith(STX))
                p.input += ACK + EncodeStd(answer);
            break;
        case 1:
            if (w == EncodeFramedSync())
                p.input += EncodeFramed(QByteArray("\x00\x00", 2), number);
            else
                p.input += EncodeFramed(answer, ++number);
            break;
        default:
            if (w == QByteArray(1, ProtocolSelect))
                p.input += ProtocolSelected;
            else
                p.input += EncodeChannel(answer, quint8(w.at(2)));
            break;
        }
    };
    TCommandRec command;
    command.Command = QByteArray::fromHex("11 1e000000");
    for (auto _ : state) {
        protocol->Send(command);
        // Cleared every pass so the record of writes does not grow over the run.
        port->writes.clear();
    }
}
BENCHMARK(BM_Exchange)->Arg(0)->Arg(1)->Arg(2);

} // namespace

// Supplies main, which runs every benchmark registered above with their arguments.
BENCHMARK_MAIN();
