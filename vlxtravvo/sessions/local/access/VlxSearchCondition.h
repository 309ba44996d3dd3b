// IVlxSearchCondition: the record filter of an accessor. Its one operation
// answers whether the current record of the accessor it is installed in
// passes; it may raise EVlxEngine, which the accessor turns into the
// negated code of the error (the move stops there). The cursor installs the
// condition it compiled; the accessor holds it without owning it.
#pragma once

class IVlxSearchCondition {
public:
    virtual ~IVlxSearchCondition() = default;
    virtual bool IsTrue() = 0;
};
