#pragma once

#include "Velmo.h"

// A driver object of the wizard's own (not the shared one) whose check raises the result.
class TVelmoDevice : public TVelmo
{
public:
    using TVelmo::TVelmo;
    // A non-zero code raises "<code>, <the driver's description>".
    void Check(int ResultCode);
};
