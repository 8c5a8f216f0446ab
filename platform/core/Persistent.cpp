/*
 * Base copy protocol: Assign hands the copy to the source's AssignTo, and the base AssignTo
 * reports both classes as an assignment error.
 */
#include "platform/core/Persistent.h"

#include "platform/core/Exceptions.h"

void TPersistent::Assign(TPersistent* source) {
    if (source == nullptr)
        AssignError(nullptr);
    source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* destination) { destination->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
    RaiseAssignError(source ? source->ClassName() : "nil", ClassName());
}
