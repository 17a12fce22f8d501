#pragma once
// Value functors: the unit conversions a converter applies to values on their
// way between the toolkit and the host. A functor passes values given by
// address through unchanged (vectors keep their units) and converts single
// floats.
//
// All arithmetic rounds to 32-bit floats where the host keeps 32-bit floats:
// the converted value first, then the sum with the offset.

// Pi as the converters use it.
inline constexpr double kFDPi = 3.141592653589793;

class FDValueFunctorBase {
  public:
    FDValueFunctorBase() = default;
    FDValueFunctorBase(const FDValueFunctorBase&) = default;
    FDValueFunctorBase& operator=(const FDValueFunctorBase&) = default;

    // A value given by address: returned unchanged by every functor.
    virtual const void* ApplyAddress(const void* value) const { return value; }
    // A single float: the base returns it as it is.
    virtual float ApplyFloat(float value) const { return value; }

    // Functors live inside the converters by value and are never deleted
    // through this type, so the table holds the two operations only.
    ~FDValueFunctorBase() = default;
};

// Degrees to radians, plus an offset in radians.
class FDValueFunctorGradToRadian : public FDValueFunctorBase {
  public:
    explicit FDValueFunctorGradToRadian(float offset = 0.0f) : mOffset(offset) {}
    float ApplyFloat(float value) const override {
        const float radians = static_cast<float>(value * kFDPi / 180.0);
        return radians + mOffset;
    }

  private:
    float mOffset;
};

// Radians to degrees, plus an offset in degrees.
class FDValueFunctorRadianToGrad : public FDValueFunctorBase {
  public:
    explicit FDValueFunctorRadianToGrad(float offset = 0.0f) : mOffset(offset) {}
    float ApplyFloat(float value) const override {
        const float degrees = static_cast<float>(value / kFDPi * 180.0);
        return degrees + mOffset;
    }

  private:
    float mOffset;
};
