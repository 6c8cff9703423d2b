#pragma once

#include <QString>

// Texts for the numbers the fiscal storage reports. Document-type names are translated; the
// error texts are shown as they are.

// Type of a fiscal document as the archive numbers it; "Неизвестный тип документа" otherwise.
QString FNFindDocumentTypeToStr(int DocType);
// Type of the document open in the storage, as its status reports it; same fallback.
QString FNStatusDocumentTypeToStr(int DocType);
// Text of a fiscal storage error code; "Неизвестный код ошибки" otherwise.
QString GetFNErrorDescription(int Code);
// The key-update state a short status reports: its result code's text and, when the status asks
// for an update (bits 0 and 1), a second line of advice.
QString GetUpdateKeysResult(int ResultCode, int Status);
