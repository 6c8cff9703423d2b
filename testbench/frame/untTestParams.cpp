/*
 * Loads and saves a form's control values under the test program's settings key.
 */
#include "untTestParams.h"

#include "Registry.h"
#include "untUtilParams.h"

void LoadFormParams(const QString &Path, QWidget *Form)
{
    TRegistry reg(KEY_READ);
    // When the key cannot be opened for reading, the controls keep their values.
    if (reg.OpenKeyReadOnly(TestParamsKey))
        LoadControlParams(Path, Form, reg);
}

void SaveFormParams(const QString &Path, QWidget *Form)
{
    TRegistry reg;
    TRegistryUpdate update;
    if (!reg.OpenKey(TestParamsKey, true))
        return;
    SaveControlParams(Path, Form, reg);
    // Commits only after every value has been written; a key that fails to open returns before
    // commit.
    update.commit();
}
