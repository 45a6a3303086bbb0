#pragma once
// One plug-in parameter: kind, range, step, label, shape and the current
// plain value. Double parameters are continuous (clamped, never rounded to
// the step; the step sets only the display precision). Integer, enumeration
// and boolean parameters are stepped: every value set is rounded to the
// nearest whole number (halves away from zero), then clamped.
// The value is atomic so the host's audio thread and the main thread may
// both set and read it; everything else is fixed after the Init call.

#include "IPlugConstants.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace iplug
{

class IParam
{
public:
  enum EParamType
  {
    kTypeNone,
    kTypeBool,
    kTypeInt,
    kTypeEnum,
    kTypeDouble
  };

  enum EFlags
  {
    kFlagsNone = 0,
    kFlagCannotAutomate = 0x1, // hosts may not automate it
    kFlagMeta = 0x2            // changes other parameters
  };

  enum EShapeKind
  {
    kShapeLinear,
    kShapePowCurve
  };

  // Mapping between the normalised 0..1 range and the plain range.
  // Linear: v = min + n (max - min). Power curve with exponent e:
  // v = min + n^e (max - min), n = ((v - min) / (max - min))^(1/e).
  struct Shape
  {
    Shape() : mKind(kShapeLinear), mExponent(1.0) {}
    EShapeKind mKind; // which curve
    double mExponent; // e of the power curve
    double NormalizedToValue(double normalized, double minVal, double maxVal) const;
    double ValueToNormalized(double value, double minVal, double maxVal) const;
  };

  struct ShapeLinear : Shape
  {
    ShapeLinear() {}
  };

  struct ShapePowCurve : Shape
  {
    explicit ShapePowCurve(double exponent)
    {
      mKind = kShapePowCurve;
      mExponent = exponent;
    }
  };

  IParam() = default;
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label = "", int flags = 0, const char* group = "",
                  const Shape& shape = ShapeLinear(), EParamUnit unit = kUnitCustom);
  void InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label = "",
               int flags = 0, const char* group = "");
  // listItems, when given, is the text of value 0 followed by nEnums - 1
  // further const char* arguments.
  void InitEnum(const char* name, int defaultVal, int nEnums, const char* label = "",
                int flags = 0, const char* group = "", const char* listItems = nullptr, ...);
  void InitBool(const char* name, bool defaultVal, const char* label = "", int flags = 0,
                const char* group = "", const char* offText = "off", const char* onText = "on");

  // Text shown (and parsed back) for one plain value of a stepped parameter.
  void SetDisplayText(double value, const char* text);

  double Value() const { return mValue.load(std::memory_order_relaxed); }
  bool Bool() const { return Value() >= 0.5; }
  int Int() const { return static_cast<int>(Value()); }
  double GetNormalized() const { return ToNormalized(Value()); }

  // Store a plain value after Constrain; returns the value stored.
  double Set(double plainValue);
  double SetNormalized(double normalized) { return Set(FromNormalized(normalized)); }
  void SetToDefault() { Set(mDefault); }

  // Round (stepped kinds) and clamp to the range; non-finite input gives the default.
  double Constrain(double plainValue) const;
  double ToNormalized(double plainValue) const;
  double FromNormalized(double normalized) const;

  double GetDefault(bool normalized = false) const
  {
    return normalized ? ToNormalized(mDefault) : mDefault;
  }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetRange() const { return mMax - mMin; }
  double GetStep() const { return mStep; }
  const char* GetName() const { return mName.c_str(); }
  const char* GetLabel() const { return mLabel.c_str(); }
  const char* GetGroup() const { return mGroup.c_str(); }
  EParamType Type() const { return mType; }
  bool IsStepped() const { return mType == kTypeBool || mType == kTypeInt || mType == kTypeEnum; }
  int GetFlags() const { return mFlags; }
  bool GetCanAutomate() const { return (mFlags & kFlagCannotAutomate) == 0; }
  EParamUnit Unit() const { return mUnit; }
  const Shape& GetShape() const { return mShape; }

  int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
  // The text set for this plain value, or null.
  const char* GetDisplayText(double value) const;
  // The plain value whose display text equals text (case-insensitive), if any.
  bool MapDisplayText(const char* text, double* pValue) const;

  // Decimals shown for double parameters: those of the step, at most 6.
  int GetDisplayPrecision() const { return mDisplayPrecision; }
  // "0.750", "-30.0 dB", "571 Hz", "low pass", "on".
  std::string GetDisplay(double plainValue, bool withLabel = true) const;
  std::string GetDisplay(bool withLabel = true) const { return GetDisplay(Value(), withLabel); }
  // Parses a display text (a display text of the table, or a number with or
  // without the label) to a constrained plain value; false for anything else.
  bool StringToValue(const char* text, double* pPlainValue) const;

private:
  void InitCommon(EParamType type, const char* name, double defaultVal, double minVal,
                  double maxVal, double step, const char* label, int flags, const char* group,
                  const Shape& shape, EParamUnit unit);

  EParamType mType = kTypeNone;  // kind, fixed by Init
  std::string mName;             // host-visible name
  std::string mLabel;            // unit text appended to the display, may be empty
  std::string mGroup;            // group name, may be empty
  double mMin = 0.0;             // lowest plain value
  double mMax = 1.0;             // highest plain value
  double mDefault = 0.0;         // plain default
  double mStep = 1.0;            // step (display precision for doubles)
  int mFlags = 0;                // EFlags
  EParamUnit mUnit = kUnitCustom; // unit code
  Shape mShape;                  // normalisation curve
  int mDisplayPrecision = 0;     // decimals for double display
  std::vector<std::pair<double, std::string>> mDisplayTexts; // value -> text
  std::atomic<double> mValue{0.0}; // current plain value
};

} // namespace iplug
