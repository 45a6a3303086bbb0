#pragma once
// Parameters, preset slots and the saved-state format of a plug-in.
// Parameters and slots are created at construction from the Config. A slot
// records whether a preset was made into it; MakeDefaultPreset and
// MakePreset fill the next free slot. The saved state is every parameter's
// plain value as an 8-byte little-endian double in index order, nothing else.

#include "IParam.h"
#include "IPlugStructs.h"
#include "igraphics/IGEditorDelegate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace iplug
{

class IPluginBase : public igraphics::IGEditorDelegate
{
public:
  explicit IPluginBase(const Config& config);
  ~IPluginBase() override;

  IParam* GetParam(int paramIdx) override;
  const IParam* GetParam(int paramIdx) const override;
  int NParams() const override { return mNParams; }

  // Presets.
  int NPresets() const { return static_cast<int>(mPresets.size()); }
  // Fills the next nPresets free slots with the current values (name "Empty" when null).
  void MakeDefaultPreset(const char* name = nullptr, int nPresets = 1);
  // Fills the next free slot: one value per parameter in index order, an int
  // for integer, enumeration and boolean parameters, a double for the others.
  // Values are stored as given (no clamping).
  void MakePreset(const char* name, ...);
  // Fills the next free slot from an array of plain values (one per parameter).
  void MakePresetFromValues(const char* name, const double* values);
  const char* GetPresetName(int idx) const;
  bool IsPresetMade(int idx) const;
  // Stored values of a made slot, or null.
  const double* GetPresetValues(int idx) const;

  // Saved state.
  int StateSize() const { return mNParams * 8; }
  void SerializeState(uint8_t* out) const; // StateSize() bytes
  // Decodes a state; false (and values untouched) unless it is exactly
  // StateSize() bytes of finite doubles.
  bool DecodeState(const uint8_t* data, int64_t size, double* valuesOut) const;

  // Configuration.
  const char* GetPluginName() const { return mPluginName.c_str(); }
  const char* GetProductName() const { return mProductName.c_str(); }
  const char* GetMfrName() const { return mMfrName.c_str(); }
  int GetPluginVersion() const { return mVersion; }
  int GetUniqueID() const { return mUniqueID; }
  int GetMfrID() const { return mMfrID; }
  int GetLatency() const { return mLatency; }
  bool HasUI() const { return mHasUI; }
  bool GetHostResizeEnabled() const { return mHostResize; }
  const char* GetBundleID() const { return mBundleID.c_str(); }
  const char* GetAppGroupID() const { return mAppGroupID.c_str(); }

protected:
  struct Preset
  {
    bool mMade = false;          // a preset was made into this slot
    std::string mName;           // preset name
    std::vector<double> mValues; // plain values, one per parameter
  };

  int NextFreePresetSlot() const;

  int mNParams;                      // number of parameters
  std::unique_ptr<IParam[]> mParams; // parameter objects, index = host id
  std::vector<Preset> mPresets;      // preset slots, all allocated at construction
  std::string mPluginName;           // plug-in name
  std::string mProductName;          // product name
  std::string mMfrName;              // maker name
  int mVersion;                      // vendor version, major << 16 | minor << 8 | patch
  int mUniqueID;                     // four-character code
  int mMfrID;                        // maker's four-character code
  int mLatency;                      // samples
  bool mHasUI;                       // the product has an editor
  bool mHostResize;                  // the host may resize the editor
  std::string mBundleID;             // bundle identifier
  std::string mAppGroupID;           // application-group identifier
};

} // namespace iplug
