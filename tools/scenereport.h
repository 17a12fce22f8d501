#pragma once
// What `fbxtool info` tells about a file: what its header says, what the
// importer learned (version, default camera resolution, takes with their
// local and reference time spans) and what the scene read from it holds
// (object counts by kind, the node tree). Collected
// into a plain record, then formatted as text or JSON.
#include <string>
#include <utility>
#include <vector>

class KFbxImporter;
class KFbxNode;
class KFbxScene;

struct SceneReport {
    struct Take {
        std::string name;
        double start = 0.0, stop = 0.0;                    // seconds, local time span
        double referenceStart = 0.0, referenceStop = 0.0;  // seconds, reference time span
        bool current = false;
    };
    struct Node {
        int depth = 0;
        std::string name;
        std::string kind;  // "mesh", "skeleton (LimbNode)", ... or "none"
    };

    std::string path;
    int version = 0;  // major * 1000 + minor * 100 + revision
    std::string encoding;
    std::string creator;
    int sections = 0;
    bool hasResolution = false;
    std::string camera, resolutionMode;
    double width = 0.0, height = 0.0;
    std::vector<Take> takes;
    std::vector<std::pair<std::string, int>> counts;
    std::vector<Node> nodes;
};

// Header facts of the field file; false (with `error` set) when it cannot be
// opened.
bool CollectFileFacts(SceneReport& report, const char* path, const char* password,
                      std::string& error);
void CollectImporterFacts(SceneReport& report, KFbxImporter& importer);
void CollectSceneFacts(SceneReport& report, KFbxScene& scene);

std::string FormatReportText(const SceneReport& report);
std::string FormatReportJson(const SceneReport& report);
