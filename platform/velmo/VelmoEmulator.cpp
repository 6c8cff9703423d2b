/*
 * Emulates the device driver's control object and the cash register devices it talks to. A
 * VelmoObject keeps one value per property and hands each method call to the VelmoWorld singleton.
 * Under one mutex, the world finds the device whose endpoint matches the object's connection
 * settings, runs a scripted step or the registered handler, and records the call. Each operation
 * is bracketed by a Sync, which reads the attached state database before the operation and commits
 * it afterwards. When the state cannot be kept, the operation is rolled back to the last kept
 * devices and answered with a storage error code. Problems go to a problem handler, or else to a
 * queued message box.
 */
#include "VelmoEmulator.h"

#include "DriverError.h"
#include "DriverTypes.h"
#include "Exceptions.h"
#include "MoCatalog.h"
#include "VelmoPropertiesDialog.h"
#include "SharedFile.h"
#include "VelmoState.h"
#include "VelmoStateStore.h"
#include "VelmoTablesDialog.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <optional>
#include <signal.h>
#include <unistd.h>

namespace {

// A function-local static, so handlers registered from static initialisers in other translation
// units find the table built, whatever the order of initialisation.
QHash<int, VelmoHandler> &handlers()
{
    static QHash<int, VelmoHandler> table;
    return table;
}

QStringList &duplicates()
{
    static QStringList list;
    return list;
}

QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace

// ---------------------------------------------------------------------------------------------

VelmoEndpoint VelmoEndpoint::fromSettings(int connectionType, int comNumber, int baudRate, const QString &host, int tcpPort)
{
    // Connection types 1 and 2 both reach a device through a server. Any other type gives a TCP
    // endpoint with host "-" and port -1, which matches only a device endpoint with exactly those
    // values.
    switch (connectionType) {
    case 0: return serial(comNumber, baudRate);
    case 1:
    case 2: return server(host, comNumber, baudRate);
    case 6: return tcp(host, tcpPort);
    default: return {Tcp, 0, 0, QStringLiteral("-"), -1};
    }
}

bool VelmoEndpoint::matches(const VelmoEndpoint &o) const
{
    // Endpoints of different kinds never match. TCP hosts are compared with case after trimming,
    // server hosts without case: " LocalHost" matches "localhost" for a server but not for TCP.
    if (kind != o.kind)
        return false;
    switch (kind) {
    case Serial: return comNumber == o.comNumber && baudRate == o.baudRate;
    case Tcp: return host.trimmed() == o.host.trimmed() && tcpPort == o.tcpPort;
    case Server:
        return host.trimmed().compare(o.host.trimmed(), Qt::CaseInsensitive) == 0 && comNumber == o.comNumber
            && baudRate == o.baudRate;
    }
    return false;
}

QString VelmoEndpoint::toString() const
{
    switch (kind) {
    case Serial: return QStringLiteral("COM%1:%2").arg(comNumber).arg(baudRate);
    case Tcp: return QStringLiteral("%1:%2").arg(host).arg(tcpPort);
    case Server: return QStringLiteral("\\\\%1\\COM%2:%3").arg(host).arg(comNumber).arg(baudRate);
    }
    return {};
}

QString VelmoCall::methodName() const
{
    // A default VelmoCall, as lastCall returns when nothing matches, has a negative method and an
    // empty name.
    return method < 0 ? QString() : QString(velmoMember(method).name);
}

QList<int> VelmoCall::writtenIds() const
{
    QList<int> ids;
    for (const auto &w : written)
        ids.append(w.first);
    return ids;
}

QStringList VelmoCall::writtenNames() const
{
    QStringList names;
    for (const auto &w : written)
        names.append(QString(velmoMember(w.first).name));
    return names;
}

// Looks only in the snapshot of properties taken before the call; an id never written gives an
// invalid QVariant.
QVariant VelmoCall::input(int id) const
{
    for (const auto &p : properties)
        if (p.first == id)
            return p.second;
    return {};
}

// ---------------------------------------------------------------------------------------------

QVariant VelmoProps::velmoGet(int id) const
{
    return m_object.value(id);
}

void VelmoProps::velmoSet(int id, const QVariant &value)
{
    // Only the first earlier value of each id is remembered. If a value of 1 is set to 2 and then
    // to 3, undo() restores 1. Going through setValue, this does not move the object's write
    // sequence.
    if (std::none_of(m_before.cbegin(), m_before.cend(), [id](const auto &set) { return set.first == id; }))
        m_before.emplace_back(id, m_object.value(id));
    m_object.setValue(id, value);
}

void VelmoProps::undo()
{
    // Used by VelmoWorld::call when an operation is not kept, so the caller sees no outputs of it.
    for (auto &[id, value] : m_before)
        m_object.setValue(id, value);
    m_before.clear();
}

bool VelmoProps::setAfter(int a, int b) const
{
    // Ids never written have sequence 0. With neither written, a equals b and the answer is false,
    // so WriteTable then takes the integer value.
    return m_object.writeSequence(a) > m_object.writeSequence(b);
}

// ---------------------------------------------------------------------------------------------

namespace {
// Stored untranslated, so shownDescription can tell the placeholder apart from a real description
// by comparing text.
const char *const UnnamedModelParam = N_("Параметр %1");
}

void EmulatedDevice::setModelParam(int number, const QVariant &value, const QString &description)
{
    // operator[] creates the parameter when needed. A new empty description keeps an earlier one.
    // Only when there is none gets the placeholder with the number: setModelParam(5, v, "") on a
    // new number gives the placeholder filled with 5.
    VelmoModelParam &p = modelParams[number];
    p.value = value;
    if (!description.isEmpty() || p.description.isEmpty())
        p.description = description.isEmpty() ? QString::fromUtf8(UnnamedModelParam).arg(number) : description;
}

QString VelmoModelParam::shownDescription(int number) const
{
    // The placeholder is compared in the source language and translated through tr_ with its
    // number; any other description goes through the current catalog.
    if (description == QString::fromUtf8(UnnamedModelParam).arg(number))
        return MoCatalog::tr_(UnnamedModelParam).arg(number);
    return MoCatalog::current().translate(description);
}

QVariant EmulatedDevice::modelParam(int number) const
{
    const auto it = modelParams.constFind(number);
    return it == modelParams.cend() ? QVariant() : it->value;
}

VelmoTable *EmulatedDevice::table(int number)
{
    const auto it = tables.find(number);
    return it == tables.end() ? nullptr : &*it;
}

namespace {

// The OFD exchange status table and its fields that count documents.
constexpr int ExchangeTable = 20;
// Fields of the exchange status table, which is looked up by its fixed number and not through
// deviceTableNumber.
constexpr int ExchangeQueued = 3;
constexpr int ExchangeFirstQueued = 4;
constexpr int ExchangeLastSent = 5;

constexpr int TableAbsent = 93;
constexpr int BadValue = 51;

// The value of a field that follows the fiscal storage; invalid for the others.
QVariant storageFieldValue(const EmulatedDevice &d, int table, int row, int field)
{
    // Only row 1 follows the storage.
    if (row != 1)
        return {};
    // The storage table's number comes from the model parameters. The serial number is followed
    // even before registration; the other fields need a registration document. Values the document
    // lacks become an empty string or 0, which are still valid, so those fields still follow the
    // storage.
    if (table == d.deviceTableNumber(18)) {
        if (field == 4)
            return d.fn.serial;
        const EmuDocument *reg = d.fn.registration();
        if (!reg)
            return {};
        switch (field) {
        case 2: return reg->inn.value_or(QString());
        case 3: return reg->rnm.value_or(QString());
        case 5: return quint32(reg->taxType.value_or(0));
        case 6: return quint32(reg->workMode.value_or(0));
        default: return {};
        }
    }
    if (table == ExchangeTable) {
        // With nothing waiting, the first queued number is 0 (QList::value's default), and the
        // last sent is 0 when none was confirmed.
        const QList<int> waiting = d.fn.unconfirmed();
        switch (field) {
        case ExchangeQueued: return quint32(waiting.size());
        case ExchangeFirstQueued: return quint32(waiting.value(0));
        case ExchangeLastSent: return d.fn.documents.lastConfirmed().value_or(0);
        default: return {};
        }
    }
    return {};
}

} // namespace

QVariant EmulatedDevice::fsField(int field) const
{
    // Row 1 of whatever table number the model maps the storage table to.
    return tableValue(deviceTableNumber(18), 1, field);
}

QVariant EmulatedDevice::tableValue(int number, int row, int field) const
{
    const auto t = tables.constFind(number);
    if (t == tables.cend() || !t->contains(row, field))
        return {};
    // A value followed from the storage wins over anything stored in the table.
    const QVariant followed = storageFieldValue(*this, number, row, field);
    return followed.isValid() ? followed : t->value(row, field);
}

bool EmulatedDevice::followsStorage(int table, int row, int field) const
{
    return storageFieldValue(*this, table, row, field).isValid();
}

int EmulatedDevice::setTableValue(int number, int row, int field, const QString &text)
{
    VelmoTable *t = table(number);
    if (!t || !t->contains(row, field))
        return TableAbsent;
    // A value the field cannot hold answers 51 before the storage check. A field that follows the
    // storage takes only its current value (answering 0) and otherwise FollowsStorage; its stored
    // value is never written.
    const QVariant value = t->fields[field - 1].accept(text);
    if (!value.isValid())
        return BadValue;
    const QVariant followed = storageFieldValue(*this, number, row, field);
    if (followed.isValid())
        return followed == value ? 0 : FollowsStorage;
    t->setValue(row, field, value);
    return 0;
}

int EmulatedDevice::deviceTableNumber(int logical) const
{
    // Only logical tables 18, 19 and 24 are mapped. A missing or non-integer model parameter
    // leaves the logical number. Example: FSTableNumber set to 17 makes logical 18 table 17.
    const int param = logical == 18   ? ModelParam::FSTableNumber
                      : logical == 19 ? ModelParam::OFDTableNumber
                      : logical == 24 ? ModelParam::EmbeddedTableNumber
                                      : 0;
    if (param == 0)
        return logical;
    bool ok = false;
    const int n = modelParam(param).toInt(&ok);
    return ok ? n : logical;
}

QStringList EmulatedDevice::printedTexts() const
{
    QStringList texts;
    for (const VelmoPrinted &p : printing.log)
        texts.append(p.text);
    return texts;
}

QVariant VelmoField::accept(const QString &text) const
{
    // A string of exactly size characters is accepted. Numbers must be unsigned decimal within min
    // and max after trimming: with a range of 0 to 255, " 12 " gives 12, while " 300" and "-1" are
    // refused.
    if (isString)
        return text.size() > size ? QVariant() : QVariant(text);
    bool ok = false;
    const quint32 n = text.trimmed().toUInt(&ok);
    if (!ok || n < min || n > max)
        return {};
    return n;
}

QVariant VelmoTable::value(int row, int field) const
{
    // The key packs the row into the high 32 bits and the field into the low ones: row 2, field 3
    // is 0x0000000200000003.
    const auto it = values.constFind((quint64(quint32(row)) << 32) | quint32(field));
    if (it != values.cend())
        return *it;
    // An unstored value falls back to the field's initial value, then to an empty string or the
    // field's minimum. A field out of range gives an invalid QVariant.
    if (field >= 1 && field <= fields.size()) {
        const VelmoField &f = fields[field - 1];
        if (f.initial.isValid())
            return f.initial;
        return f.isString ? QVariant(QString()) : QVariant(quint32(f.min));
    }
    return {};
}

void VelmoTable::setValue(int row, int field, const QVariant &value)
{
    values.insert((quint64(quint32(row)) << 32) | quint32(field), value);
}

// ---------------------------------------------------------------------------------------------

VelmoWorld::VelmoWorld()
{
    // A new world starts with the standard devices, no hooks and an empty log.
    reset();
}

VelmoWorld::~VelmoWorld() = default;

VelmoWorld &VelmoWorld::instance()
{
    static VelmoWorld world;
    return world;
}

bool VelmoWorld::registerHandler(int methodId, VelmoHandler handler)
{
    // Runs from static initialisers, before main. Two emulations of one method are a mistake:
    // the first stays, and duplicateHandlers() names the method for the tests.
    if (handlers().contains(methodId)) {
        // The duplicate is refused here, and the first registration stays.
        qWarning("Two emulations of the driver method %s", velmoMember(methodId).name.data());
        duplicates().append(QString(velmoMember(methodId).name));
        return false;
    }
    handlers().insert(methodId, std::move(handler));
    return true;
}

QStringList VelmoWorld::duplicateHandlers()
{
    return duplicates();
}

bool VelmoWorld::hasHandler(const QString &method)
{
    // An unknown name counts as having no handler.
    const VelmoMember *m = findVelmoMember(method);
    return m && handlers().contains(m->id);
}

std::vector<EmulatedDevice> VelmoWorld::standardDevices()
{
    std::vector<EmulatedDevice> devices;
    // One device, "default", reachable over a serial port, TCP and a server. Its endpoints equal
    // the object's initial ComNumber, BaudRate, IPAddress, TCPPort and ComputerName, so a new
    // object reaches it unchanged.
    devices.push_back(EmulatedDevice::standard(
        QStringLiteral("default"),
        {VelmoEndpoint::serial(1, 6), VelmoEndpoint::tcp(QStringLiteral("192.168.137.111"), 7778),
         VelmoEndpoint::server(QStringLiteral("localhost"), 1, 6)}));
    return devices;
}

void VelmoWorld::reset()
{
    // The lock and the Sync come first, so an attached store takes the reset as an operation. The
    // recording flag is left as it was.
    QMutexLocker lock(&m_mutex);
    Sync sync(*this);
    m_propertiesHook = nullptr;
    m_callHook = nullptr;
    m_hasCallHook = false;
    m_devices = standardDevices();
    m_log.clear();
}

void VelmoWorld::clear()
{
    QMutexLocker lock(&m_mutex);
    Sync sync(*this);
    m_devices.clear();
    m_log.clear();
}

void VelmoWorld::addDevice(const EmulatedDevice &device)
{
    QMutexLocker lock(&m_mutex);
    Sync sync(*this);
    // A device whose name is already there is replaced in place, keeping its position in the
    // search order of deviceAt.
    for (EmulatedDevice &d : m_devices) {
        if (d.name == device.name) {
            d = device;
            return;
        }
    }
    m_devices.push_back(device);
}

void VelmoWorld::removeDevice(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    Sync sync(*this);
    std::erase_if(m_devices, [&](const EmulatedDevice &d) { return d.name == name; });
}

QStringList VelmoWorld::deviceNames() const
{
    QMutexLocker lock(&m_mutex);
    // Even reading goes through a Sync, so the names include what other programs sharing the
    // database have changed; Sync needs a mutable world, hence the cast.
    Sync sync(const_cast<VelmoWorld &>(*this));
    QStringList names;
    for (const EmulatedDevice &d : m_devices)
        names.append(d.name);
    return names;
}

EmulatedDevice *VelmoWorld::deviceLocked(const QString &name)
{
    // Callers must hold m_mutex. An empty name means the device "default".
    const QString wanted = name.isEmpty() ? QStringLiteral("default") : name;
    for (EmulatedDevice &d : m_devices)
        if (d.name == wanted)
            return &d;
    return nullptr;
}

EmulatedDevice *VelmoWorld::deviceAt(const VelmoEndpoint &endpoint)
{
    // The first device with any matching endpoint wins, in the order of m_devices.
    for (EmulatedDevice &d : m_devices)
        for (const VelmoEndpoint &e : d.endpoints)
            if (e.matches(endpoint))
                return &d;
    return nullptr;
}

void VelmoWorld::scriptResults(int method, const QList<int> &codes, const QString &device)
{
    // One step per code, in order; each later call of the method takes the next one.
    for (int code : codes) {
        VelmoScriptStep step;
        step.code = code;
        scriptStep(method, step, device);
    }
}

void VelmoWorld::scriptStep(int method, const VelmoScriptStep &step, const QString &device)
{
    // Method and property ids are checked before the lock is taken, so a bad id throws without
    // touching any device.
    if (method < VelmoId::FirstMethod + 1 || method >= VelmoId::MemberCount)
        throw Exception(QStringLiteral("Нет метода с номером %1").arg(method));
    for (auto it = step.outputs.cbegin(); it != step.outputs.cend(); ++it)
        if (it.key() < 0 || it.key() >= VelmoId::PropertyCount)
            throw Exception(QStringLiteral("Нет свойства с номером %1").arg(it.key()));
    QMutexLocker lock(&m_mutex);
    EmulatedDevice *d = deviceLocked(device);
    if (!d)
        throw Exception(QStringLiteral("Нет устройства %1").arg(device));
    // Steps queue up per method, and VelmoWorld::call takes the first one of the queue.
    d->scripts[method].append(step);
}

void VelmoWorld::scriptOutputs(int method, const VelmoValues &outputs, const QString &device)
{
    VelmoScriptStep step;
    step.outputs = outputs;
    // The handler still runs, and the outputs are written over its results.
    step.runHandler = true;
    scriptStep(method, step, device);
}

void VelmoWorld::clearScripts()
{
    QMutexLocker lock(&m_mutex);
    for (EmulatedDevice &d : m_devices)
        d.scripts.clear();
}

void VelmoWorld::setRecording(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_recording = on;
    // Stopping the recording also drops the log.
    if (!on)
        m_log = {};
}

QList<VelmoCall> VelmoWorld::callLog() const
{
    QMutexLocker lock(&m_mutex);
    return m_log;
}

QList<int> VelmoWorld::callIds() const
{
    QMutexLocker lock(&m_mutex);
    QList<int> ids;
    for (const VelmoCall &c : m_log)
        ids.append(c.method);
    return ids;
}

QStringList VelmoWorld::callNames() const
{
    QMutexLocker lock(&m_mutex);
    QStringList names;
    for (const VelmoCall &c : m_log)
        names.append(c.methodName());
    return names;
}

QList<VelmoCall> VelmoWorld::calls(int method) const
{
    QMutexLocker lock(&m_mutex);
    QList<VelmoCall> list;
    for (const VelmoCall &c : m_log)
        if (c.method == method)
            list.append(c);
    return list;
}

VelmoCall VelmoWorld::lastCall(int method) const
{
    QMutexLocker lock(&m_mutex);
    // Searches from the newest entry; a negative method matches any call.
    for (auto it = m_log.crbegin(); it != m_log.crend(); ++it)
        if (method < 0 || it->method == method)
            return *it;
    return {};
}

void VelmoWorld::setShowPropertiesHook(PropertiesHook hook)
{
    QMutexLocker lock(&m_mutex);
    m_propertiesHook = std::move(hook);
}

VelmoWorld::PropertiesHook VelmoWorld::showPropertiesHook() const
{
    QMutexLocker lock(&m_mutex);
    return m_propertiesHook;
}

void VelmoWorld::setCallHook(CallHook hook)
{
    QMutexLocker lock(&m_mutex);
    // The flag lets callHook return without taking the lock when no hook is set, which is the
    // common case for every invoke.
    m_hasCallHook = bool(hook);
    m_callHook = std::move(hook);
}

VelmoWorld::CallHook VelmoWorld::callHook() const
{
    if (!m_hasCallHook)
        return {};
    QMutexLocker lock(&m_mutex);
    return m_callHook;
}

void VelmoWorld::logLocal(VelmoObject &object, int methodId, int code)
{
    QMutexLocker lock(&m_mutex);
    // For methods the object answers itself. The written properties are taken even when nothing is
    // recorded... only when recording is on; otherwise the call leaves m_written as it was.
    if (!recording())
        return;
    VelmoCall entry;
    entry.method = methodId;
    entry.objectId = object.id();
    entry.written = object.takeWritten();
    entry.properties = object.snapshot();
    entry.resultCode = code;
    appendLog(std::move(entry));
}

void VelmoWorld::appendLog(VelmoCall &&entry)
{
    // A long test run keeps the log bounded.
    if (m_log.size() >= MaxLog)
        m_log.remove(0, MaxLog / 2);
    m_log.append(std::move(entry));
}

void VelmoWorld::clearLog()
{
    QMutexLocker lock(&m_mutex);
    m_log.clear();
}

QList<VelmoPrinted> VelmoWorld::printLog(const QString &device) const
{
    QMutexLocker lock(&m_mutex);
    Sync sync(const_cast<VelmoWorld &>(*this));
    const EmulatedDevice *d = const_cast<VelmoWorld *>(this)->deviceLocked(device);
    // A copy; an unknown device gives an empty list.
    return d ? d->printing.log : QList<VelmoPrinted>();
}

// Keeping the devices in the database -------------------------------------------------------------

namespace {

QString tr_(const char *text)
{
    return MoCatalog::tr_(text);
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A port lock whose holder's process is gone holds nobody.
void releaseLocksOfEndedProcesses(std::vector<EmulatedDevice> &devices)
{
    for (EmulatedDevice &d : devices) {
        // Object ids carry the process id in their high 32 bits (see nextObjectId). Only ESRCH, no
        // such process, frees the lock; a process that exists but cannot be signalled keeps it.
        const auto pid = pid_t(d.printing.lockOwner >> 32);
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            d.printing.lockOwner = 0;
    }
}

QString unwritableFolder(const QString &folder, const QString &error)
{
    return tr_("Состояние эмулированной ККТ не удалось записать в папку \"%1\": %2.\n"
               "Дальше оно не сохраняется между запусками.")
        .arg(shown(folder), error);
}

// A state that could not be read: set aside (`kept`), or not (`error`).
QString unreadable(const QString &file, const QString &reason, const QString &kept, const QString &error, bool atStart)
{
    // Without a file set aside, nothing can be kept until a restart. A file set aside at start
    // leads to the standard device; later, to the devices as this program knew them.
    if (kept.isEmpty())
        return tr_("Состояние эмулированной ККТ не прочитано из файла \"%1\": %2.\n"
                   "Отложить файл не удалось (%3), поэтому состояние ККТ не сохраняется до перезапуска программы.")
            .arg(shown(file), reason, error);
    if (atStart)
        return tr_("Состояние эмулированной ККТ не прочитано из файла \"%1\": %2.\n"
                   "Файл сохранен как \"%3\"; эмулятор начинает со стандартной ККТ.")
            .arg(shown(file), reason, shown(kept));
    return tr_("Состояние эмулированной ККТ не прочитано из файла \"%1\": %2.\n"
               "Файл сохранен как \"%3\"; эмулятор продолжает с ККТ, какой ее знала эта программа.")
        .arg(shown(file), reason, shown(kept));
}

void showProblem(const QString &message)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // Without a widget application, the message only goes to the log.
    if (!app) {
        qWarning("%s", qPrintable(message));
        return;
    }
    // After the operation: a modal box must not hold the world's lock.
    QMetaObject::invokeMethod(
        app, [message] { QMessageBox::warning(QApplication::activeWindow(), tr_("Эмулятор ККТ"), message); },
        Qt::QueuedConnection);
}

} // namespace

// Only the outermost Sync of an attached world begins the store's work; nested ones only count the
// depth, and their finish() does no commit.
VelmoWorld::Sync::Sync(VelmoWorld &world) : m_world(world)
{
    if (world.m_store && world.m_syncDepth == 0) {
        m_active = true;
        world.beginSync();
    }
    ++world.m_syncDepth;
}

VelmoWorld::Sync::~Sync()
{
    finish();
}

bool VelmoWorld::Sync::finish()
{
    // Safe to call again: only the first call ends the bracket, and every call returns whether the
    // operation was kept.
    if (!m_finished) {
        m_finished = true;
        --m_world.m_syncDepth;
        if (m_active)
            m_kept = m_world.endSync();
    }
    return m_kept;
}

void VelmoWorld::beginSync()
{
    // Each operation starts with nothing refused.
    m_unkept.clear();
    m_unkeptBusy = false;
    if (m_attachPending) {
        // While attachStateFile runs, the archives are left for the first operation.
        openAttached();
        // A program starts as soon on a storage of thousands of documents as on a new one: its
        // first operation reads the archives.
        if (m_attaching)
            return;
    } else {
        VelmoStateStore::Begun begun = m_store->begin(m_devices);
        switch (begun.began) {
        case VelmoStateStore::Began::Same: break;
        case VelmoStateStore::Began::Changed:
            // m_saved becomes the baseline that the commit compares with. Locks of processes that
            // have ended are freed.
            m_saved = m_devices;
            releaseLocksOfEndedProcesses(m_devices);
            break;
        case VelmoStateStore::Began::Reloaded: adopt(std::move(begun.devices)); break;
        case VelmoStateStore::Began::Missing:
            // Deleted by hand: the device starts anew, in every program.
            adopt(standardDevices());
            m_writeDue = true;
            break;
        case VelmoStateStore::Began::Replaced:
            // Another database in place of this program's, not holding its device: the device
            // goes on there as this program last knew it, so that no document number is given
            // out again.
            adopt(std::move(begun.devices));
            m_writeDue = true;
            break;
        case VelmoStateStore::Began::Damaged:
            // A damaged database may still give devices, and these are adopted before the file is
            // dealt with.
            if (!begun.devices.empty())
                adopt(std::move(begun.devices));
            // Before its first operation, this program knew no archive to go on with.
            damaged(begun.reason, m_store->archivesPending());
            break;
        case VelmoStateStore::Began::Failed:
        case VelmoStateStore::Began::Busy: notKept(begun.reason, begun.began == VelmoStateStore::Began::Busy); break;
        case VelmoStateStore::Began::Elsewhere: openElsewhere(begun.reason); break;
        }
    }
    // The first operation reads the archives; what this program knew of them is nothing yet.
    if (m_store && m_unkept.isEmpty() && !m_unkeptBusy && m_store->archivesPending()) {
        VelmoStateStore::Begun loaded = m_store->loadArchives(m_devices);
        switch (loaded.began) {
        case VelmoStateStore::Began::Damaged: damaged(loaded.reason, true); break;
        case VelmoStateStore::Began::Failed: m_unkept = loaded.reason; break;
        default: m_saved = m_devices; break;
        }
    }
}

void VelmoWorld::openAttached()
{
    bool lasting = false;
    // A failure that may pass, such as a full disk, is retried by the next operation. A lasting
    // one drops the store, and the world goes on in memory only.
    if (const QString error = m_store->makeFolder(&lasting); !error.isEmpty()) {
        if (!lasting) {
            notKept(error); // a full disk: the next operation tries again
            return;
        }
        problem(unwritableFolder(m_store->folder(), error));
        m_store.reset();
        m_attachPending = false;
        return;
    }
    VelmoStateStore::Opened opened = m_store->open();
    switch (opened.found) {
    case VelmoStateStore::Found::Kept:
        m_attachPending = false;
        adopt(std::move(opened.devices));
        break;
    case VelmoStateStore::Found::New:
        // A state file of the format before, or the devices as they are.
        m_attachPending = false;
        // takeOver's answer decides whether endSync retires the old file after the first
        // successful commit.
        m_takenOver = takeOver();
        m_writeDue = true;
        break;
    case VelmoStateStore::Found::Damaged:
        m_attachPending = false;
        damaged(opened.reason, true);
        break;
    case VelmoStateStore::Found::ReadOnly:
        m_attachPending = false;
        // A database that can only be read gives its devices, or those of the old file, and the
        // store is dropped (see readOnly).
        readOnly(std::move(opened.devices), opened.reason, opened.fileReadOnly);
        break;
    case VelmoStateStore::Found::Failed:
    case VelmoStateStore::Found::Busy: notKept(opened.reason, opened.found == VelmoStateStore::Found::Busy); break;
    case VelmoStateStore::Found::Elsewhere: openElsewhere(opened.reason); break;
    }
}

void VelmoWorld::openElsewhere(const QString &reason)
{
    // As for a program that holds the database: nothing is kept meanwhile, the user is told once,
    // and each next operation looks again.
    if (!m_busyTold)
        problem(tr_("Эмулированная ККТ не работает с файлом \"%1\": %2.\n"
                    "Пока та программа работает с ним, ККТ отвечает на операции ошибкой %3 \"%4\"; каждая операция "
                    "снова пробует открыть файл.")
                    .arg(shown(m_store->path()), reason)
                    .arg(EmulatedDevice::StorageFault)
                    .arg(deviceErrorText(EmulatedDevice::StorageFault)));
    m_busyTold = true;
    notKept(reason, true);
}

void VelmoWorld::notKept(const QString &reason, bool busy)
{
    // A non-empty reason, or a busy flag, makes endSync refuse the operation without committing.
    m_unkept = reason;
    m_unkeptBusy = busy;
}

bool VelmoWorld::endSync()
{
    if (!m_store)
        return true;
    // Commits only when nothing was refused. The store decides what to write from m_devices
    // against m_saved, and m_writeDue forces a write.
    QString error = m_unkept;
    bool wrote = false;
    VelmoStateStore::Unkept unkept = VelmoStateStore::Unkept::Failed;
    if (error.isEmpty() && !m_unkeptBusy) {
        error = m_store->commit(m_devices, m_saved, m_writeDue, &wrote, &unkept);
        if (!error.isEmpty() && unkept == VelmoStateStore::Unkept::Damaged) {
            // Damage the write met (a page only a write reaches) is damage as a start finds it:
            // the file set aside, and the operation written whole into the new one.
            std::vector<EmulatedDevice> done = m_devices;
            damaged(error, false);
            if (!m_store)
                return true; // in memory from now on, the user told
            if (m_unkept.isEmpty() && !m_unkeptBusy && m_writeDue) {
                m_devices = std::move(done);
                error = m_store->commit(m_devices, m_saved, true, &wrote, &unkept);
            } else {
                error = m_unkept.isEmpty() ? error : m_unkept;
            }
        }
        // A database made by this operation and not written: made again by the next, as at
        // attachment.
        if (!error.isEmpty() && !m_store->isOpen())
            m_attachPending = true;
    }
    if (error.isEmpty() && !m_unkeptBusy) {
        // After a kept operation, the warnings may be given again and the devices become the new
        // baseline.
        m_writeDue = false;
        // Told again when writing fails after it went through, but not while the disk stays short
        // of room: one full disk is told once, however its writes come and go.
        if (wrote && m_store->roomy())
            m_unkeptTold = false;
        m_busyTold = false;
        // Shared again, so that the next call compares what it touches only.
        m_saved = m_devices;
        if (std::exchange(m_takenOver, false))
            m_store->retireOldFile();
        return true;
    }
    // Nothing of the operation is kept, so nothing of it stays: the device as last kept.
    std::vector<EmulatedDevice> kept = m_saved;
    keepTransients(kept);
    m_devices = std::move(kept);
    const QString path = shown(m_store->path());
    // A counter of the database at its end: the device's own answer for a storage used up.
    const int code = unkept == VelmoStateStore::Unkept::Exhausted ? EmulatedDevice::StorageExhausted
                                                                   : EmulatedDevice::StorageFault;
    m_refusedWith = code;
    const QString text = deviceErrorText(code);
    // A busy database is reported once until an operation is kept; a write failure once until a
    // later write succeeds with room on the disk.
    if (m_unkeptBusy && !m_busyTold) {
        const QString seconds = QString::number(VelmoStateStore::WaitMs / 1000);
        problem(error.isEmpty() ? tr_("Эмулированную ККТ занимает другая программа: файл \"%1\" занят ею дольше %2 с.\n"
                                      "Пока она его не отпустит, ККТ отвечает на операции ошибкой %3 \"%4\"; каждая "
                                      "операция снова ждет до %2 с.")
                                      .arg(path, seconds)
                                      .arg(code)
                                      .arg(text)
                                : tr_("Эмулированную ККТ занимает другая программа (%1): файл \"%2\" занят ею дольше %3 с.\n"
                                      "Пока она его не отпустит, ККТ отвечает на операции ошибкой %4 \"%5\"; каждая "
                                      "операция снова ждет до %3 с.")
                                      .arg(error, path, seconds)
                                      .arg(code)
                                      .arg(text));
        m_busyTold = true;
    } else if (!m_unkeptBusy && !m_unkeptTold) {
        problem(m_attachPending ? tr_("Состояние эмулированной ККТ не удалось записать в файл \"%1\": %2.\n"
                                      "Пока его не удастся записать, ККТ отвечает на операции ошибкой %3 \"%4\"; каждая "
                                      "операция снова пробует записать состояние.")
                                      .arg(path, error)
                                      .arg(code)
                                      .arg(text)
                                : tr_("Состояние эмулированной ККТ не удалось записать в файл \"%1\": %2.\n"
                                      "Операция не выполнена: ККТ ответила ошибкой %3 \"%4\". Следующие операции снова "
                                      "пробуют записать состояние.")
                                      .arg(path, error)
                                      .arg(code)
                                      .arg(text));
        m_unkeptTold = true;
    }
    return false;
}

void VelmoWorld::keepTransients(std::vector<EmulatedDevice> &devices) const
{
    // Scripts and the firmware dump callback live only in memory. They are carried by device name
    // onto devices loaded or restored; a device without a namesake gets none.
    for (EmulatedDevice &d : devices) {
        for (const EmulatedDevice &old : m_devices) {
            if (old.name == d.name) {
                d.scripts = old.scripts;
                d.firmware.onDumpBlock = old.firmware.onDumpBlock;
            }
        }
    }
}

void VelmoWorld::adopt(std::vector<EmulatedDevice> &&devices)
{
    // Transients are carried over before m_devices is replaced, since they are read from it. The
    // new devices also become the baseline.
    keepTransients(devices);
    m_devices = std::move(devices);
    m_saved = m_devices;
    releaseLocksOfEndedProcesses(m_devices);
}

void VelmoWorld::damaged(const QString &reason, bool atStart)
{
    const QString file = m_store->path();
    VelmoStateStore::SetAside aside = m_store->setAside();
    // A file held by another program is not set aside; the operation is refused until it can be
    // read.
    if (!aside.heldBy.isEmpty()) {
        // Another program has it open and may read it where this one cannot: not set aside under
        // it. Nothing is kept meanwhile, and each next operation looks again (a program starting,
        // as at its start).
        if (!m_unkeptTold)
            problem(tr_("Состояние эмулированной ККТ не прочитано из файла \"%1\": %2.\n"
                        "Файл открыт другой программой (%3), поэтому он не отложен: пока она работает с ним, "
                        "ККТ отвечает на операции ошибкой %4 \"%5\", и каждая операция снова пробует прочитать файл.")
                        .arg(shown(file), reason, aside.heldBy)
                        .arg(EmulatedDevice::StorageFault)
                        .arg(deviceErrorText(EmulatedDevice::StorageFault)));
        m_unkeptTold = true;
        notKept(reason);
        if (atStart && !m_store->isOpen())
            m_attachPending = true;
        return;
    }
    if (aside.busy) {
        // Held by another program: this operation is not kept, the next one tries again.
        notKept(aside.error, true);
        return;
    }
    // A file that could not be set aside is never written over, so the store is dropped and the
    // world goes on in memory.
    if (aside.kept.isEmpty() && !aside.error.isEmpty()) {
        // Never written over: the world goes on in memory.
        problem(unreadable(file, reason, {}, aside.error, atStart));
        m_store.reset();
        if (atStart)
            m_devices = standardDevices();
        return;
    }
    if (aside.kept.isEmpty()) {
        // Another program set it aside and made a new one first: its devices, unless this
        // program holds a later state of the ones set aside, which goes on there.
        if (aside.follow) {
            adopt(std::move(aside.opened.devices));
            return;
        }
    } else {
        problem(unreadable(file, reason, aside.kept, {}, atStart));
    }
    // At start there is no state to go on with, so the standard device is used. Later, the devices
    // this program knew carry on.
    if (atStart)
        m_devices = standardDevices();
    // The new database gets the devices at once, not at their next change.
    m_writeDue = true;
}

bool VelmoWorld::takeOver()
{
    // Reads a state file of the old format. Returns true only when its devices were adopted; a
    // missing file leaves the devices as they are.
    const QString old = m_store->oldFile();
    QString reason;
    bool missing = false;
    std::optional<std::vector<EmulatedDevice>> devices = VelmoStateStore::readOldFile(old, &reason, &missing);
    if (devices) {
        adopt(std::move(*devices));
        return true;
    }
    if (missing)
        return false;
    // Unreadable as a damaged database is: set aside, and the standard device in the database.
    QString error;
    // An unreadable old file is set aside, and the new database starts with the standard device.
    const QString kept = setFileAside(old, &error);
    problem(unreadable(old, reason, kept, error, true));
    m_devices = standardDevices();
    return false;
}

void VelmoWorld::readOnly(std::vector<EmulatedDevice> &&devices, const QString &reason, bool fileReadOnly)
{
    const QString folder = m_store->folder();
    QString source = m_store->path();
    // When the database gives no devices, the old file is tried, and the message then names it as
    // the source.
    if (devices.empty()) {
        QString why;
        bool missing = false;
        if (std::optional<std::vector<EmulatedDevice>> old = VelmoStateStore::readOldFile(m_store->oldFile(), &why, &missing)) {
            devices = std::move(*old);
            source = m_store->oldFile();
        }
    }
    if (devices.empty()) {
        problem(unwritableFolder(folder, reason));
    } else if (fileReadOnly && source == m_store->path()) {
        // The folder can be written: making the folder writable would not help the user.
        adopt(std::move(devices));
        problem(tr_("Файл \"%1\" нельзя изменить (%2). Эмулированная ККТ прочитана из него, "
                    "но ее изменения, пока работает эта программа, не сохранятся.")
                    .arg(shown(source), reason));
    } else {
        adopt(std::move(devices));
        problem(tr_("Папку \"%1\" нельзя изменить (%2). Эмулированная ККТ прочитана из файла \"%3\", "
                    "но ее изменения, пока работает эта программа, не сохранятся.")
                    .arg(shown(folder), reason, shown(source)));
    }
    // In memory from now on, with no baseline to roll back to.
    m_store.reset();
    m_saved.clear();
}

void VelmoWorld::problem(const QString &message)
{
    // A problem handler replaces the message box completely.
    if (m_problemHandler)
        m_problemHandler(message);
    else
        showProblem(message);
}

void VelmoWorld::setProblemHandler(ProblemHandler handler)
{
    QMutexLocker lock(&m_mutex);
    m_problemHandler = std::move(handler);
}

void VelmoWorld::attachStateFile(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    // Must not run inside an operation, since its Sync has to be the outermost one to open the
    // database.
    Q_ASSERT(m_syncDepth == 0);
    m_store.reset();
    m_writeDue = false;
    m_takenOver = false;
    m_unkeptTold = false;
    m_busyTold = false;
    m_unkept.clear();
    m_store = std::make_unique<VelmoStateStore>(path);
    m_attachPending = true;
    // What the world answers with while the database cannot be opened: nothing of it is kept.
    m_saved = m_devices;
    m_attaching = true;
    Sync attach(*this);
    m_attaching = false;
}

QString VelmoWorld::userStateFile()
{
    return QDir(GetUserLantrexPath()).filePath(QStringLiteral("emulator/device.db"));
}

void VelmoWorld::attachUserStateFile()
{
    attachStateFile(userStateFile());
}

void VelmoWorld::detachStateFile()
{
    QMutexLocker lock(&m_mutex);
    // What goes on in memory is the whole device.
    if (m_store && m_store->archivesPending())
        Sync read(*this);
    m_store.reset();
    m_saved.clear();
    m_writeDue = false;
    m_attachPending = false;
    m_takenOver = false;
}

QString VelmoWorld::stateFile() const
{
    QMutexLocker lock(&m_mutex);
    return m_store ? m_store->path() : QString();
}

QString VelmoWorld::resultText(int code)
{
    // Driver codes come first, then device codes; any other code gets a generic text with its
    // number.
    switch (code) {
    case 0: return tr_("Ошибок нет");
    case E_NOCONNECTION: return SNoConnection(); // the device layer's own text of the code
    case -3: return tr_("Порт недоступен");
    case -18: return tr_("Порт заблокирован другим приложением");
    case -21: return tr_("Ошибка открытия файла");
    case -22: return tr_("Неверный формат файла");
    case -30: return tr_("Параметр модели не найден");
    case -41: return tr_("Конец списка");
    default: break;
    }
    const QString device = deviceErrorText(code);
    return device.isEmpty() ? tr_("Ошибка %1").arg(code) : device;
}

QString VelmoWorld::deviceErrorText(int code)
{
    switch (code) {
    case 2: return tr_("Другое состояние ФН");
    case 3: return tr_("Отказ ФН");
    case 7: return tr_("Неверные дата и/или время");
    case 8: return tr_("Нет запрошенных данных");
    case 16: return tr_("Превышение размеров TLV данных");
    case 20: return tr_("Исчерпан ресурс хранения");
    case 22: return tr_("Продолжительность смены более 24 часов");
    case 51: return tr_("Некорректные параметры в команде");
    case 55: return tr_("Команда не поддерживается в данной реализации");
    case 69: return tr_("Сумма всех типов оплаты меньше итога чека");
    case 70: return tr_("Не хватает наличности в кассе");
    case 72: return tr_("Переполнение итога чека");
    case 74: return tr_("Открыт чек - операция невозможна");
    case 75: return tr_("Переполнение буфера печати");
    case 77: return tr_("Сумма безналичных оплат больше итога чека");
    case 80: return tr_("Идет печать предыдущей команды");
    case 93: return tr_("Таблица или поле не определены");
    case 94: return tr_("Некорректная операция");
    case 96: return tr_("Переполнение при умножении");
    case 98: return tr_("Переполнение диапазона количества");
    case 102: return tr_("Переполнение накопления в регистре");
    default: return {};
    }
}

std::optional<QVariant> VelmoWorld::liveProperty(const VelmoObject &object, int id)
{
    QMutexLocker lock(&m_mutex);
    Sync sync(*this);
    // Answers nothing when no device matches the object's endpoint, and getProperty then uses the
    // stored value.
    EmulatedDevice *device = deviceAt(object.endpoint());
    return device ? device->firmwareStatus(id) : std::nullopt;
}

int VelmoWorld::call(VelmoObject &object, int methodId)
{
    QMutexLocker lock(&m_mutex);
    Sync sync(*this);

    const bool record = recording();
    VelmoCall entry;
    if (record) {
        entry.method = methodId;
        entry.objectId = object.id();
        // The written properties and the snapshot are taken before the handler runs, so the log
        // shows the call's inputs.
        entry.written = object.takeWritten();
        entry.properties = object.snapshot();
    }

    VelmoProps p(object, methodId);
    EmulatedDevice *device = deviceAt(object.endpoint());
    // With no matching device, the call answers NoConnection and clears both ECR fields.
    int code = NoConnection;
    QString description;
    if (device) {
        entry.device = device->name;
        std::optional<VelmoScriptStep> step;
        auto script = device->scripts.find(methodId);
        if (script != device->scripts.end() && !script->isEmpty())
            step = script->takeFirst();
        // With no step, or a step that asks for it, the handler runs. A method without a handler
        // answers 0.
        if (!step || step->runHandler) {
            const VelmoHandler handler = handlers().value(methodId);
            code = handler ? handler(*device, p) : 0;
            // The output logs keep what the database keeps of them: a program selling for days,
            // every receipt printed, does not grow. Attached, the store bounds them once it has
            // written what the operation added.
            if (!m_store)
                VelmoState::Db::boundLogs(*device);
        }
        if (step) {
            // A step's code replaces the handler's, unless the handler ran and the step keeps its
            // code. The outputs then go in through velmoSet, so undo can remove them too.
            if (!step->runHandler || !step->keepHandlerCode)
                code = step->code;
            for (auto it = step->outputs.cbegin(); it != step->outputs.cend(); ++it)
                p.velmoSet(it.key(), it.value());
            description = step->description;
        }
        // Read before finish(): an operation that is not kept replaces m_devices, and device must
        // not be used after that.
        const int operatorNumber = device->operatorNumber;
        // What was not kept is undone, its outputs too (a document that was not kept has no
        // number), and the device says so.
        if (!sync.finish()) {
            code = m_refusedWith;
            description.clear();
            p.undo();
            object.requestTablesEditor({});
        }
        // A made-up frame: command, password, answer code; enough for the information panel.
        const quint32 pwd = quint32(p.Password());
        QByteArray sent;
        const char command = char(methodId & 0xFF);
        sent.append(char(0x02)).append(char(0x05)).append(command);
        for (int i = 0; i < 4; ++i)
            sent.append(char((pwd >> (8 * i)) & 0xFF));
        QByteArray received;
        received.append(char(0x02)).append(char(0x03)).append(command).append(char(code & 0xFF));
        if (methodId != VelmoId::ExchangeBytes || code != 0) {
            p.setECRInput(hexText(sent));
            p.setECROutput(hexText(received));
        }
        p.setOperatorNumber(operatorNumber);
    } else {
        p.setECRInput(QString());
        p.setECROutput(QString());
    }
    p.setResultCode(code);
    // A scripted description is used only when the operation was kept, since finish() clears it
    // otherwise.
    p.setResultCodeDescription(description.isEmpty() ? resultText(code) : description);
    if (record) {
        entry.resultCode = code;
        appendLog(std::move(entry));
    }
    return code;
}

// ---------------------------------------------------------------------------------------------

namespace {
// Unique among the processes that share a device: a port lock names its holder by it.
std::atomic<quint64> nextObjectId{(quint64(::getpid()) << 32) | 1};
}

// One value per member id; methods keep an invalid value. Every write sequence starts at 0,
// meaning never written.
VelmoObject::VelmoObject()
    : m_id(nextObjectId++), m_values(VelmoId::MemberCount), m_writeSeq(VelmoId::MemberCount, 0)
{
    for (const VelmoMember &m : velmoMembers())
        if (!m.isMethod())
            m_values[m.id] = velmoDefault(m.kind);
    // The control's own initial values.
    m_values[VelmoId::ComNumber] = 1;
    m_values[VelmoId::BaudRate] = 6;
    m_values[VelmoId::Timeout] = 100;
    m_values[VelmoId::IPAddress] = QStringLiteral("192.168.137.111");
    m_values[VelmoId::TCPPort] = 7778;
    m_values[VelmoId::ComputerName] = QStringLiteral("localhost");
    m_values[VelmoId::Password] = 57;
    m_values[VelmoId::SysAdminPassword] = 57;
    m_values[VelmoId::BinaryConversion] = 1;
    m_values[VelmoId::FontType] = 1;
    m_values[VelmoId::TableNumber] = 1;
    m_values[VelmoId::RowNumber] = 1;
    m_values[VelmoId::FieldNumber] = 1;
    m_values[VelmoId::PointPosition] = true;
    m_values[VelmoId::ResultCodeDescription] = VelmoWorld::resultText(0);
    // A current driver: newer than any minimum version a program asks for.
    m_values[VelmoId::DriverMajorVersion] = 4;
    m_values[VelmoId::DriverMinorVersion] = 15;
    m_values[VelmoId::DriverRelease] = 0;
    m_values[VelmoId::DriverBuild] = 872;
    m_values[VelmoId::DriverVersion] = QStringLiteral("4.15.0.872");
}

const VelmoMember &VelmoObject::property(const QString &name) const
{
    const VelmoMember *m = findVelmoMember(name);
    if (!m)
        throw Exception(tr_("Неизвестное имя: %1").arg(name));
    if (m->isMethod())
        throw Exception(tr_("%1 - метод, а не свойство").arg(name));
    return *m;
}

QVariant VelmoObject::getProperty(const QString &name) const
{
    const int id = property(name).id;
    // The firmware update status is read live from the device; without one, the stored value is
    // used.
    if (id == VelmoId::UpdateFirmwareStatus || id == VelmoId::UpdateFirmwareStatusMessage) {
        if (std::optional<QVariant> live = VelmoWorld::instance().liveProperty(*this, id))
            return *live;
    }
    return m_values[id];
}

void VelmoObject::setProperty(const QString &name, const QVariant &value)
{
    const VelmoMember &m = property(name);
    setValue(m.id, value);
    // m_everWritten keeps the order of first writes, which the snapshot follows. m_written
    // collects values only while recording is on.
    if (!m_everWritten.contains(m.id))
        m_everWritten.append(m.id);
    m_writeSeq[m.id] = ++m_seq;
    if (VelmoWorld::instance().recording())
        m_written.append({m.id, m_values[m.id]});
}

void VelmoObject::setValue(int id, const QVariant &value)
{
    m_values[id] = velmoNormalize(velmoMember(id).kind, value);
}

int VelmoObject::invoke(const QString &method)
{
    const VelmoMember *m = findVelmoMember(method);
    if (!m)
        throw Exception(tr_("Неизвестное имя: %1").arg(method));
    if (!m->isMethod())
        throw Exception(tr_("%1 - свойство, а не метод").arg(method));
    // The hook gets the method id before the method runs, for every method including those the
    // object answers itself.
    if (const VelmoWorld::CallHook hook = VelmoWorld::instance().callHook())
        hook(m->id);
    if (m->id == VelmoId::ClearResult) {
        // The driver's own result, cleared without a word to the device (none needs to be there).
        VelmoWorld::instance().logLocal(*this, m->id, 0);
        m_values[VelmoId::ResultCode] = 0;
        m_values[VelmoId::ResultCodeDescription] = VelmoWorld::resultText(0);
        return 0;
    }
    if (m->id == VelmoId::ShowProperties) {
        // The dialog belongs to the object, not to a device, and must not hold the world's lock.
        VelmoWorld &world = VelmoWorld::instance();
        // Writes the dialog makes are dropped from the record, which keeps the properties set
        // before it.
        const QList<QPair<int, QVariant>> written = takeWritten();
        int code = 0;
        if (const VelmoWorld::PropertiesHook hook = world.showPropertiesHook()) {
            code = hook(*this);
        } else if (qobject_cast<QApplication *>(QCoreApplication::instance())
                   && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            VelmoPropertiesDialog dialog(*this);
            dialog.exec();
        } else {
            // The same code ShowTablesDlg gives when no window can be shown.
            code = 94; // no window can be shown here
        }
        m_written = written;
        world.logLocal(*this, m->id, code);
        m_values[VelmoId::ResultCode] = code;
        m_values[VelmoId::ResultCodeDescription] = VelmoWorld::resultText(code);
        return code;
    }
    const int code = VelmoWorld::instance().call(*this, m->id);
    // Shown only after VelmoWorld::call has released the world's lock; the request is cleared
    // either way.
    if (const QString device = std::exchange(m_tablesEditor, {}); !device.isEmpty())
        showTablesEditor(device);
    return code;
}

void VelmoObject::showTablesEditor(const QString &device)
{
    // Modal to the caller's window, which ParentWnd names by its window id.
    QWidget *parent = nullptr;
    // Compared with the window id cut to int; 0 means no parent. When several windows match, the
    // last one wins.
    const int window = m_values[VelmoId::ParentWnd].toInt();
    if (window != 0) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->internalWinId() != 0 && int(w->internalWinId()) == window)
                parent = w;
    }
    VelmoTablesDialog dialog(device, parent);
    dialog.exec();
}

VelmoEndpoint VelmoObject::endpoint() const
{
    const int type = m_values[VelmoId::ConnectionType].toInt();
    // A TCP device is named by IPAddress, or by ComputerName when that was set later.
    const int host = type == 6 && m_writeSeq[VelmoId::ComputerName] <= m_writeSeq[VelmoId::IPAddress]
                         ? VelmoId::IPAddress
                         : VelmoId::ComputerName;
    return VelmoEndpoint::fromSettings(type, m_values[VelmoId::ComNumber].toInt(), m_values[VelmoId::BaudRate].toInt(),
                                       m_values[host].toString(), m_values[VelmoId::TCPPort].toInt());
}

void VelmoObject::touch(int id)
{
    // Marks a property as written last without changing its value, for setAfter and endpoint().
    m_writeSeq[id] = ++m_seq;
}

QList<QPair<int, QVariant>> VelmoObject::takeWritten()
{
    return std::exchange(m_written, {});
}

QList<QPair<int, QVariant>> VelmoObject::snapshot() const
{
    QList<QPair<int, QVariant>> values;
    values.reserve(m_everWritten.size());
    for (int id : m_everWritten)
        values.append({id, m_values[id]});
    return values;
}
