#pragma once

// Every field of the emulated device's state, struct by struct: what the state file keeps, what a
// call is checked against to know whether it changed the device, and what a device's content is
// (the fiscal sign). One list per struct, beside the others:
//
//     VELMO_STATE(EmuReports, buffered)
//
// A field added to a struct goes into its list, in any order. A list that misses a field of its
// struct does not build (the structured binding names each field once): "N names provided for
// structured binding" points here. State a test keeps in a device (scripted answers, hooks) is
// listed as transient: named, never saved or compared.
//
// velmoStateFields(visit, a) calls visit("field", a.field) for each field; with two objects of one
// struct, visit("field", a.field, b.field).

#include "VelmoEmulator.h"

#include <array>
#include <optional>
#include <tuple>
#include <type_traits>

#define VELMO_STATE_PARENS ()
#define VELMO_STATE_EXPAND(...) VELMO_STATE_EXPAND3(VELMO_STATE_EXPAND3(VELMO_STATE_EXPAND3(VELMO_STATE_EXPAND3(__VA_ARGS__))))
#define VELMO_STATE_EXPAND3(...) VELMO_STATE_EXPAND2(VELMO_STATE_EXPAND2(VELMO_STATE_EXPAND2(VELMO_STATE_EXPAND2(__VA_ARGS__))))
#define VELMO_STATE_EXPAND2(...) VELMO_STATE_EXPAND1(VELMO_STATE_EXPAND1(VELMO_STATE_EXPAND1(VELMO_STATE_EXPAND1(__VA_ARGS__))))
#define VELMO_STATE_EXPAND1(...) __VA_ARGS__
#define VELMO_STATE_FOR_EACH(macro, ...) __VA_OPT__(VELMO_STATE_EXPAND(VELMO_STATE_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define VELMO_STATE_FOR_EACH_STEP(macro, first, ...)                                                \
    macro(first) __VA_OPT__(VELMO_STATE_FOR_EACH_AGAIN VELMO_STATE_PARENS(macro, __VA_ARGS__))
#define VELMO_STATE_FOR_EACH_AGAIN() VELMO_STATE_FOR_EACH_STEP
#define VELMO_STATE_UNPAREN(...) __VA_ARGS__

#define VELMO_STATE_VISIT(field) velmoVisit(#field, velmoObjects.field...);

#define VELMO_STATE_DEFINE(Type, named, ...)                                                         \
    template <class V, class... T>                                                                  \
        requires(sizeof...(T) > 0 && (std::is_same_v<std::remove_const_t<T>, Type> && ...))        \
    void velmoStateFields(V &&velmoVisit, T &...velmoObjects)                                       \
    {                                                                                               \
        [[maybe_unused]] auto &[VELMO_STATE_UNPAREN named] = std::get<0>(std::tie(velmoObjects...)); \
        VELMO_STATE_FOR_EACH(VELMO_STATE_VISIT, __VA_ARGS__)                                        \
    }

// The fields of Type.
#define VELMO_STATE(Type, ...) VELMO_STATE_DEFINE(Type, (__VA_ARGS__), __VA_ARGS__)
// The fields of Type besides the transient ones, given in parentheses.
#define VELMO_STATE_BESIDES(Type, transient, ...)                                                    \
    VELMO_STATE_DEFINE(Type, (VELMO_STATE_UNPAREN transient, __VA_ARGS__), __VA_ARGS__)

VELMO_STATE(VelmoEndpoint, kind, comNumber, baudRate, host, tcpPort)
VELMO_STATE(VelmoField, name, isString, size, min, max, initial)
VELMO_STATE(VelmoTable, name, rowCount, fields, values)
VELMO_STATE(VelmoModelParam, description, value)
VELMO_STATE(VelmoFont, printWidth, charWidth, charHeight)
VELMO_STATE(VelmoPrinted, method, text, font, receipt, journal, slip, carry, delayed, documentNumber, fiscalSign,
            documentStart)

VELMO_STATE(EmuDocument, type, date, time, fiscalSign, ofdTicketReceived, documentNumber, inn, innOFD, rnm, user,
            address, place, taxType, workMode, workModeEx, ffd, reasonCode, reasonCodeEx, sessionNumber,
            receiptNumber, operationType, documentCount, summ1, date2, time2)
VELMO_STATE(EmuFiscalStorage, lifeState, currentDocument, documentData, warningFlags, serial, expiration,
            softVersion, softType, implementation, documentSize, notificationSize, osuSupportStatus,
            resource5Year, resource30Day, markingFillPercentage, sessionOpen, sessionNumber, receiptNumber,
            documents, reportBegun)

VELMO_STATE(EmuTag, number, type, value, children)
VELMO_STATE(EmuReceiptItem, checkType, name, price, quantity, summ, tax, paymentTypeSign, paymentItemSign,
            measureUnit, department, tags)
VELMO_STATE(EmuStructure, number, parent, tags, children, childAt)
VELMO_STATE(EmuReceipt, open, type, correction, correctionBegun, total, items, tags, lastTags, structures,
            nextStructure)
VELMO_STATE(EmuMarking, checkStatus, notificationStatus, commandFlags, storageSize, serverOnline, checkedCode,
            checkingStatus, saved, realizationCount)

VELMO_STATE(EmuDeviceStatus, ecrMode, ecrAdvancedMode, ecrModeStatus, ecrSoftVersion, ecrBuild, ecrSoftDate,
            fmSoftVersion, fmBuild, fmSoftDate, logicalNumber, portNumber, freeRecordInFM, clock, ecrFlags,
            fmFlags, fmFlagsEx, lastFMRecordType, skNOStatus, batteryVoltage, powerSourceVoltage,
            previousECRMode, printerHeadTemperature, updateKeysResultCode, updateKeysStatus, lastPrintResult,
            fmResultCode, eklzResultCode, testRunning, testRunPeriod)
VELMO_STATE(EmuRegisters, cash, operation, cashEx)
VELMO_STATE(EmuDocumentMark, number, fiscalSign)
VELMO_STATE(EmuReports, buffered, bufferedDocuments)
VELMO_STATE(EmuPrinting, fonts, log, buffer, printedLines, documentNumber, lockOwner, busyAnswers, nonFiscalOpen,
            cuts, fedLines, cliche, trailer, journal, lastDocument, lastDocumentMark, documentEnded, tornOff)
VELMO_STATE(EmuGraphics, lines, lines512, blocks, lineCount, printed)

VELMO_STATE(EmuNotification, number, data)
VELMO_STATE(EmuFNExchange, infoExchangeStatus, messageState, ofdOnline, notificationState, notificationFill,
            notifications, notificationBlockSize, tlvBlocks, readIndex, readOffset, archiveBegun, archiveItems)

VELMO_STATE(EmuService, clockOffsetSecs, dateToConfirm, twoDecimals, scPassword, drawerCount, drawersOpened,
            authKey, belarusModel, settingsResets, summaryResets, reboots, beeps, stateResets, eepromInits)
VELMO_STATE(EmuScanner, present, comNumber, deviceName, deviceType, firmwareVersion, hardwareVersion, key,
            agreedKey, agreementDataLength, lastMCStatus, statusesSent)
VELMO_STATE(EmuPeripherals, ibmStatusBytes, ibmFlags, ibmDocumentNumber, ibmLastSaleReceipt, ibmLastBuyReceipt,
            ibmLastReturnSaleReceipt, ibmLastReturnBuyReceipt, ibmSessionStart, ibmCash, receiptOutputs,
            screenOpen, pingTime, lumoToken)

VELMO_STATE(EmuWare, price, department, tax, text, regs)
VELMO_STATE(EmuDeviceParams, userFontHash, wares, loaderVersion, nonClearableEx)

VELMO_STATE(EmuExchangeParams, baudRate, timeout, tcpPort)
VELMO_STATE(EmuLogicalDevice, number, name, comNumber, baudRate, computerName, timeout)
VELMO_STATE(EmuConnection, exchange, logicalDevices, activeLD, nextLDNumber, serverConnected, adminUnlocks)
VELMO_STATE(EmuReceiptDB, query, cursor)

VELMO_STATE(EmuFirmware::Status, code, message)
VELMO_STATE(EmuFirmware::SDBlock, fileType, number, data)
VELMO_STATE_BESIDES(EmuFirmware, (onDumpBlock), updateSteps, status, updating, nextStep, updateMethod, updateFile,
                    sdBlocks, memory, dumpDevice, dumpNext)

VELMO_STATE_BESIDES(EmulatedDevice, (scripts), name, endpoints, modelParams, tables, fn, receipt, marking, status,
                    registers, reports, printing, graphics, fnExchange, exchangeAnswers, operatorNumber, service,
                    scanner, peripherals, params, connection, receiptDB, firmware)

// The values an enumeration of the state takes: a file that gives another one is damaged, as a
// value outside an enumeration's range is no value of it. Each enumeration says its own; one
// that does not, does not build.
template <class E> bool velmoStateEnumValue(qint64 value) = delete;
template <> inline bool velmoStateEnumValue<VelmoEndpoint::Kind>(qint64 value)
{
    return value >= VelmoEndpoint::Serial && value <= VelmoEndpoint::Server;
}

// A struct of the device's state: one with a field list above.
struct VelmoStateProbe
{
    template <class... F> void operator()(const char *, F &...) const {}
};
template <class T>
concept VelmoStateStruct = requires(T &t) { velmoStateFields(VelmoStateProbe{}, t); };

// The kinds of value the structs hold besides structs and single values.
namespace VelmoStateKinds {
template <class T> struct IsList : std::false_type {};
template <class T> struct IsList<QList<T>> : std::true_type {};
template <class T> struct IsKeyed : std::false_type {};
template <class K, class T> struct IsKeyed<QMap<K, T>> : std::true_type {};
template <class K, class T> struct IsKeyed<QHash<K, T>> : std::true_type {};
template <> struct IsKeyed<EmuArchive> : std::true_type {};
template <class T> struct IsMap : std::false_type {};
template <class K, class T> struct IsMap<QMap<K, T>> : std::true_type {};
template <> struct IsMap<EmuArchive> : std::true_type {};
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsFixed : std::bool_constant<std::is_array_v<T>> {};
template <class T, std::size_t N> struct IsFixed<std::array<T, N>> : std::true_type {};
template <class T> constexpr std::size_t fixedSize = std::extent_v<T>;
template <class T, std::size_t N> constexpr std::size_t fixedSize<std::array<T, N>> = N;
} // namespace VelmoStateKinds
