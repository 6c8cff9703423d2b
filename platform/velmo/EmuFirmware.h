#pragma once

#include "MoCatalog.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

// Bringing new firmware into the cash register and reading its memory: the driver's own firmware
// update (which the driver follows on its own, so that each read of UpdateFirmwareStatus shows
// how far it got), the blocks written onto the memory card and the dump stream.
struct EmuFirmware
{
    // One state of a firmware update as the driver reports it; 1 means still running. The
    // message is kept as the catalogue's msgid and answered in the program's language
    // (shownMessage).
    struct Status
    {
        int code = 0;
        QString message;
        QString shownMessage() const;
    };
    static constexpr int Running = 1;

    // What an update goes through, one step per read of the status; the last one stays.
    QList<Status> updateSteps = {
        {Running, QStringLiteral(N_("Загрузка прошивки: 25%"))},
        {Running, QStringLiteral(N_("Загрузка прошивки: 50%"))},
        {Running, QStringLiteral(N_("Загрузка прошивки: 75%"))},
        {Running, QStringLiteral(N_("Загрузка прошивки: 100%"))},
        {2, QStringLiteral(N_("Прошивка обновлена"))},
    };
    Status status = {0, QStringLiteral(N_("Обновление не запускалось"))};
    bool updating = false;
    int nextStep = 0;
    int updateMethod = 0;
    QString updateFile;

    // The memory card: every block written, in order, with the file kind it belonged to; an empty
    // block closes a file.
    struct SDBlock
    {
        int fileType = 0;
        int number = 0;
        QByteArray data;
    };
    QList<SDBlock> sdBlocks;

    // Memory areas by device code, read as a dump stream in blocks of DumpBlockSize bytes.
    static constexpr int DumpBlockSize = 32;
    static constexpr int MaxMemorySize = 1 << 24; // of one area
    QMap<int, QByteArray> memory;
    int dumpDevice = -1; // the stream's device; -1 when no stream is open
    int dumpNext = 0;    // blocks handed out so far
    // Called with each block's number (1-based) as GetData hands it out, under the world's lock
    // on the caller's thread: lets a test act while a reader is at a given block.
    std::function<void(int)> onDumpBlock;

    // The dump stream's description of each device code, in the program's language.
    static QString deviceDescription(int code);
};
