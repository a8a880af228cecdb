#pragma once

namespace kelto::app {

// Every field of the document model that views watch. A field is announced
// after its new value is stored, and only when the value really changed
// (`layouts` on every change). `lintIssues` and `customFrames` are derived:
// they are announced together with the fields they are made from.
enum class Field {
    project,
    variantID,
    looksRevision,
    selection,
    selectedElement,
    targetID,
    locale,
    mode,
    motionTime,
    isPlayingMotion,
    looksFocus,
    zooms,
    zoomFits,
    followAgent,
    toast,
    textFocusRequest,
    inlineEditRequest,
    feed,
    inflight,
    lastAgentEvent,
    agentName,
    agentTouched,
    agentRevision,
    demoDrag,
    captureScenes,
    filesGeneration,
    projectFonts,
    reports,
    layouts,
    isExporting,
    unsavedEdits,
    undoManager,
    lintIssues,
    customFrames,
};

// A view's ear on the document model. Called on the main thread, during the
// assignment; an observer reads the model's current value itself.
class ModelObserver {
public:
    virtual ~ModelObserver() = default;
    virtual void changed(Field field) = 0;
};

}  // namespace kelto::app
