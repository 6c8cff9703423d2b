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
