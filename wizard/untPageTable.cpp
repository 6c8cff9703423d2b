/*
 * Lists every wizard page as a factory function in a fixed order. The table holds only function
 * pointers, so no page exists until an entry is called. Each call makes a new page with no parent,
 * which the caller then owns. The order is the order the main window registers the pages in, and
 * only index 0 has a role by its position.
 */
#include "untPageTable.h"

#include "fmuBeforeCloseFN.h"
#include "fmuCalculationStateReport.h"
#include "fmuCheckEthernet.h"
#include "fmuCheckRNDIS.h"
#include "fmuCheckStatus.h"
#include "fmuCloseFN.h"
#include "fmuConnectDevice.h"
#include "fmuEthernetParams.h"
#include "fmuFFD.h"
#include "fmuFinalMessage.h"
#include "fmuFiscalizationBefore.h"
#include "fmuFiscalizationInfo.h"
#include "fmuINN.h"
#include "fmuKKTParamsQ8.h"
#include "fmuOFDExchangeState.h"
#include "fmuOFDParams.h"
#include "fmuOpenRegParamsQ8.h"
#include "fmuRNDISParams.h"
#include "fmuRegParamsQ8.h"
#include "fmuSearchDevice.h"
#include "fmuSelectClientType.h"
#include "fmuSelectNetType.h"
#include "fmuSelectPortType.h"
#include "fmuSelectWorkType.h"
#include "fmuSerial.h"
#include "fmuUserParams.h"
#include "fmuWiFiParams.h"
#include "fmuWorkMode.h"
#include "fmuTCPParams.h"

const QList<TParamPageFactory> &WizardPageTable()
{
    // A function-local static, built once on the first call and shared by every caller. The
    // numbered comments give each entry's index, so inserting an entry shifts every index after
    // it.
    static const QList<TParamPageFactory> table = {
        createParamPage<TfmConnectDevice>, // 0
        createParamPage<TfmSearchDevice>, // 1
        createParamPage<TfmSelectWorkType>, // 2
        createParamPage<TfmSelectClientType>, // 3
        createParamPage<TfmEnterSerial>, // 4
        createParamPage<TfmOFDParams>, // 5
        createParamPage<TfmUserParams>, // 6
        createParamPage<TfmWorkMode>, // 7
        createParamPage<TfmINN>, // 8
        createParamPage<TfmFiscalizationBefore>, // 9
        createParamPage<TfmFiscalizationInfo>, // 10
        createParamPage<TfmSelectNetType>, // 11
        createParamPage<TfmEthernetParams>, // 12
        createParamPage<TfmRNDISParams>, // 13
        createParamPage<TfmWiFiParams>, // 14
        createParamPage<TfmCheckRNDIS>, // 15
        createParamPage<TfmOFDExchangeState>, // 16
        createParamPage<TfmFinalMessage>, // 17
        createParamPage<TfmSelectPortType>, // 18
        createParamPage<TfmTCPParams>, // 19
        createParamPage<TfmCheckEthernet>, // 20
        createParamPage<TfmBeforeCloseFN>, // 21
        createParamPage<TfmFFD>, // 22
        createParamPage<TfmCloseFN>, // 23
        createParamPage<TfmKKTParamsQ8>, // 24
        createParamPage<TfmOpenRegParamsQ8>, // 25
        createParamPage<TFmCheckStatusBeforeCloseFN>, // 26
        createParamPage<TfmRegParamsQ8>, // 27
        createParamPage<TfmCalculationStateReport>, // 28
        createParamPage<TFmCheckStatusBeforeRegistration>, // 29
        createParamPage<TFmCheckStatusBeforeReRegistration>, // 30
    };
    // Returns a reference to the one static table.
    return table;
}
