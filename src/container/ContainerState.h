#pragma once
// State of a container module that the description-file operations read and set: whether an
// open checks the database version, which upgrade steps a checked open scheduled, and the code
// of the step in progress (kept after a failure to tell which step failed).

#include <cstdint>
#include <string>

namespace vertek::container {

// Codes of ContainerState::Stage.
inline constexpr std::int32_t kStageIdle = 0;
inline constexpr std::int32_t kStageExtractNameSet = 11;
inline constexpr std::int32_t kStageExtractOpen = 12;
inline constexpr std::int32_t kStageExtracting = 13;
inline constexpr std::int32_t kStageReadDefFile = 21;
inline constexpr std::int32_t kStageVersionRefused = 31;
inline constexpr std::int32_t kStageAccessRefused = 32;
inline constexpr std::int32_t kStageCloseDatabase = 41;
inline constexpr std::int32_t kStageConnectDatabase = 61;
inline constexpr std::int32_t kStageSaveFlushTables = 101;
inline constexpr std::int32_t kStageSaveWriteDefFile = 102;
inline constexpr std::int32_t kStageSaveBackupAndPack = 103;
inline constexpr std::int32_t kStageArchiveOpen = 110;
inline constexpr std::int32_t kStageArchiveAdd = 111;

struct ContainerState {
    bool CheckVersion = true;        // an open refuses versions other than 1110.03 and 1110.01
    bool NeedIndexUpgrade = false;   // a checked open found version 1110.01
    bool NeedColumnUpgrade = false;  // same condition, second upgrade step
    std::int32_t Stage = kStageIdle;
};

// Options of the formulation program's current user. This system never assigns them, so the
// one process-wide record holds an empty name, password number 0 and read-only false.
struct TolvanSisOpc {
    std::string UserName;  // Windows-1252
    std::int32_t Password = 0;
    bool ReadOnly = false;
};

inline const TolvanSisOpc SisOpc{};

}  // namespace vertek::container
