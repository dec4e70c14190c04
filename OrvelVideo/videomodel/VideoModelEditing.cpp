// The editing members of the workspace model: the Files selection, the Film
// Roll's membership and order, the corrections of its clips with their undo
// history, looks and presets, and copying and applying whole corrections.
#include "OrvelCore/recipe/OpticalDistortion.h"
#include "OrvelCore/recipe/ToolDefinitions.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/videomodel/VideoModel.h"
#include "OrvelVideo/videomodel/WorkspacePersistence.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cctype>

namespace orvel {
namespace {

// Text that does not parse as a Uuid matches no look, so preparedRecipe can pass any preset id
// here and go on to the factory recipes when nothing matches.
bool sameID(const Uuid& id, const std::string& text)
{
    const std::optional<Uuid> parsed = Uuid::parse(text);
    return parsed && *parsed == id;
}

// Adds up the lengths of the first count clips, which is also the start time of the clip at index
// count. With lengths of 4 s, unknown and 6 s, a count of 2 gives 4 and a count of 3 gives 10. A
// count beyond the end gives the length of the whole roll.
double rollSeconds(const std::vector<VideoClip>& clips, std::size_t count)
{
    double seconds = 0;
    for (std::size_t index = 0; index < count && index < clips.size(); ++index)
        if (clips[index].duration.isNumeric()) // a clip of unknown length counts none
            seconds += clips[index].seconds();
    return seconds;
}

// The field of the active window that is being edited, or null.
QWidget* editedField()
{
    // Qt reports no active window while another application has the focus, so no field counts as
    // edited then.
    QWidget* window = QApplication::activeWindow();
    if (!window)
        return nullptr;
    QWidget* focus = window->focusWidget();
    if (focus && (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
                  qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus)))
        return focus;
    return nullptr;
}

// Lets the field undo (or redo) its own typing when it can.
void fieldUndo(QWidget* field, bool redo)
{
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) {
        // The spin box's own editor carries the typing.
        field = spin->findChild<QLineEdit*>();
        if (!field)
            return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        // With nothing left to undo or redo in the field this does nothing. stepHistory still
        // stops there, so the key press does not go on to change the clips' corrections.
        if (redo ? line->isRedoAvailable() : line->isUndoAvailable())
            redo ? line->redo() : line->undo();
        return;
    }
    QTextDocument* document = nullptr;
    if (auto* text = qobject_cast<QTextEdit*>(field))
        document = text->document();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        document = plain->document();
    if (document && (redo ? document->isRedoAvailable() : document->isUndoAvailable()))
        redo ? document->redo() : document->undo();
}

} // namespace

// --- Files selection and the Film Roll -------------------------------------

void VideoModel::selectFile(const VideoClip& clip, Qt::KeyboardModifiers modifiers)
{
    lastSelectedFileURL_ = clip.url;
    endTextEditing();
    setSelectedFiles(selectionAfterClick(filteredFileIDs(), selectedFiles_, clip.id, modifiers));
}

// Works out the new selection without touching the model. Control toggles the clicked file and
// wins when Shift is held too. Shift adds a range to the selection, and a plain click selects the
// clicked file alone.
std::set<Uuid> VideoModel::selectionAfterClick(const std::vector<Uuid>& visible,
                                               const std::set<Uuid>& selected, const Uuid& clicked,
                                               Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier) {
        std::set<Uuid> toggled = selected;
        if (!toggled.erase(clicked))
            toggled.insert(clicked);
        return toggled;
    }
    if (modifiers & Qt::ShiftModifier) {
        // The anchor is the first selected file in visible order, not the one clicked last. With A
        // B C D E visible and B and D selected, Shift on E gives B C D E, while Shift on A gives A
        // B D.
        const auto anchor = std::find_if(visible.begin(), visible.end(),
                                         [&](const Uuid& id) { return selected.contains(id); });
        const auto target = std::find(visible.begin(), visible.end(), clicked);
        // If no selected file is visible, or the clicked one is not in the visible list, there is
        // no range to build and the click counts as a plain one.
        if (anchor != visible.end() && target != visible.end()) {
            std::set<Uuid> extended = selected;
            // The clicked file may lie before or after the anchor, so the two are put in order
            // first. The added one makes the half-open range include its last file.
            extended.insert(std::min(anchor, target), std::max(anchor, target) + 1);
            return extended;
        }
    }
    return {clicked};
}

// Hands the history the state at the end of an open gesture. It does nothing when none is open, so
// callers can use it freely before they record, step or clear.
void VideoModel::closeGesture()
{
    if (!editHistory_.gestureStart)
        return;
    editHistory_.end(editSnapshot());
    emit historyChanged();
}

// Must run before the roll's clips are replaced or reordered: the open gesture is ended with a
// snapshot of roll_, which should still be the roll the gesture began on.
void VideoModel::clearHistory()
{
    closeGesture();
    editHistory_.clear();
    emit historyChanged();
}

void VideoModel::appendSelection()
{
    clearHistory();
    std::vector<VideoClip> roll = roll_;
    // Files join the roll in the order of the filtered list, not in the order they were selected.
    // A selected file that the filter hides is left out, and one whose id is already in the roll
    // is not added twice.
    for (VideoClip& file : filteredFiles()) {
        if (!selectedFiles_.contains(file.id))
            continue;
        const bool present =
            std::any_of(roll.begin(), roll.end(), [&](const VideoClip& clip) { return clip.id == file.id; });
        if (!present)
            roll.push_back(std::move(file));
    }
    setRoll(std::move(roll));
    // An active clip stays active. Only when there is none does the first clip of the roll take
    // its place.
    if (!activeID_)
        setActiveID(roll_.empty() ? std::nullopt : std::optional<Uuid>(roll_.front().id));
    composition_.dropPrepared();
    refreshComposition();
    scheduleSave();
}

void VideoModel::removeClip(const Uuid& target)
{
    // Callers pass the id of a clip in roll_, which setRoll replaces.
    const Uuid id = target;
    pause();
    clearHistory();
    std::vector<VideoClip> roll = roll_;
    std::erase_if(roll, [&](const VideoClip& clip) { return clip.id == id; });
    setRoll(std::move(roll));
    if (activeID_ == id)
        setActiveID(roll_.empty() ? std::nullopt : std::optional<Uuid>(roll_.front().id));
    // The roll may now be shorter than the playhead's position. With the playhead at 12 s and
    // clips of 10 s and 5 s, removing the second moves the playhead to 10 s.
    setPlayhead(std::min(playhead_, rollSeconds(roll_, roll_.size())));
    composition_.dropPrepared();
    refreshComposition();
    scheduleSave();
}

// Exchanges the clip with the one offset places away; the clips between them stay put. In A B C D,
// moving A by 2 gives C B A D. An unknown id or a target outside the roll returns before the
// history is cleared, so a refused move costs no undo steps.
void VideoModel::moveClip(const Uuid& id, int offset)
{
    const auto found =
        std::find_if(roll_.begin(), roll_.end(), [&](const VideoClip& clip) { return clip.id == id; });
    if (found == roll_.end())
        return;
    // Signed arithmetic lets the first clip with an offset of -1 give -1, which the range test
    // below rejects. An unsigned index would wrap round instead.
    const auto from = static_cast<std::ptrdiff_t>(found - roll_.begin());
    const std::ptrdiff_t to = from + offset;
    if (to < 0 || to >= static_cast<std::ptrdiff_t>(roll_.size()))
        return;
    pause();
    clearHistory();
    std::vector<VideoClip> roll = roll_;
    std::swap(roll[static_cast<std::size_t>(from)], roll[static_cast<std::size_t>(to)]);
    setRoll(std::move(roll));
    composition_.dropPrepared();
    refreshComposition();
    scheduleSave();
}

// --- Correction edits and undo -----------------------------------------------

VideoEditSnapshot VideoModel::editSnapshot() const
{
    // Holds each clip's recipe and input under its id, along with the active clip and the selected
    // preset. The order of the roll is not part of it, which is why changes to membership or order
    // clear the history instead of being recorded.
    VideoEditSnapshot snapshot;
    for (const VideoClip& clip : roll_)
        snapshot.clips[clip.id] = {clip.recipe, clip.input};
    snapshot.activeID = activeID_;
    snapshot.selectedPreset = selectedPreset_;
    return snapshot;
}

// The common path for edits to the active clip. It takes a snapshot, applies the change in place,
// takes another and records the pair under the given name. Without an active clip the change is
// never called.
void VideoModel::recordedEdit(const std::string& name, bool clearsPreset,
                              const std::function<void(VideoClip&)>& change)
{
    const auto index = activeIndex();
    if (!index)
        return;
    const VideoEditSnapshot before = editSnapshot();
    change(roll_[*index]);
    emit rollChanged();
    // The preset is cleared between the two snapshots, so undoing the edit also brings back the
    // preset that was selected before it.
    if (clearsPreset)
        setSelectedPreset({});
    const VideoEditSnapshot after = editSnapshot();
    // An edit that leaves the snapshot as it was adds no undo step and causes neither a refresh
    // nor a save.
    if (after == before)
        return;
    editHistory_.record(before, after, name);
    emit historyChanged();
    refreshComposition();
    scheduleSave();
}

// The getter reads the current recipe at each call, so the binding follows a change of the active
// clip. The setter goes through recordedEdit, which makes the change undoable and clears the
// preset.
Binding<double> VideoModel::value(ToolID tool, const std::string& key)
{
    return {[this, tool, key] { return recipe().value(tool, key); },
            [this, tool, key](const double& number) {
                recordedEdit(editName(tool, key), true, [&](VideoClip& clip) {
                    // A recipe may lack this tool. Its state is then copied from the initial
                    // recipe, so the tool's other values start from their defaults. If the initial
                    // recipe lacks it too, the number is not stored.
                    if (!clip.recipe.state(tool)) {
                        const EditRecipe initial = EditRecipe::initial();
                        if (const ToolState* state = initial.state(tool))
                            clip.recipe.tools[std::string(identifier(tool))] = *state;
                    }
                    ToolState* state = clip.recipe.state(tool);
                    if (!state)
                        return;
                    state->values[key] = number;
                    // Called once the new number is in the recipe and still inside the recorded
                    // change, so whatever it adjusts belongs to the same undo step.
                    if (tool == ToolID::optical)
                        OpticalDistortion::parameterDidChange(key, clip.recipe);
                });
            }};
}

// Unlike value(), this setter does not create a missing tool state: the recipe then stays as it
// is. The undo step is named after the tool alone. option() and enabled() work the same way.
Binding<bool> VideoModel::flag(ToolID tool, const std::string& key)
{
    return {[this, tool, key] { return recipe().flag(tool, key); },
            [this, tool, key](const bool& on) {
                recordedEdit(editName(tool, std::nullopt), true, [&](VideoClip& clip) {
                    if (ToolState* state = clip.recipe.state(tool))
                        state->flags[key] = on;
                });
            }};
}

Binding<std::string> VideoModel::option(ToolID tool, const std::string& key)
{
    return {[this, tool, key] { return recipe().option(tool, key); },
            [this, tool, key](const std::string& choice) {
                recordedEdit(editName(tool, std::nullopt), true, [&](VideoClip& clip) {
                    if (ToolState* state = clip.recipe.state(tool))
                        state->options[key] = choice;
                });
            }};
}

Binding<bool> VideoModel::enabled(ToolID tool)
{
    return {[this, tool] { return recipe().enabled(tool); },
            [this, tool](const bool& on) {
                recordedEdit(editName(tool, std::nullopt), true, [&](VideoClip& clip) {
                    if (ToolState* state = clip.recipe.state(tool))
                        state->enabled = on;
                });
            }};
}

// Input settings lie outside the recipe, so changing them keeps the selected preset.
void VideoModel::changeInput(const std::string& name, const std::function<void(VideoInputSettings&)>& change)
{
    recordedEdit(name, false, [&](VideoClip& clip) { change(clip.input); });
}

void VideoModel::reset(ToolID tool)
{
    // A tool the initial recipe does not contain is erased, not given an empty state, so the clip
    // ends up just as the initial recipe has it.
    recordedEdit("Reset " + editName(tool, std::nullopt), true, [&](VideoClip& clip) {
        const EditRecipe initial = EditRecipe::initial();
        const std::string name(identifier(tool));
        if (const ToolState* state = initial.state(tool))
            clip.recipe.tools[name] = *state;
        else
            clip.recipe.tools.erase(name);
    });
}

void VideoModel::parameterEditing(bool editing)
{
    if (editing) {
        // A field can commit its value when it loses the focus. Ending text editing first puts
        // that value into the gesture's starting snapshot instead of into the gesture.
        endTextEditing();
        editHistory_.begin(editSnapshot());
        emit historyChanged();
    } else {
        closeGesture();
    }
}

void VideoModel::undoEdit()
{
    stepHistory(false);
}

void VideoModel::redoEdit()
{
    stepHistory(true);
}

void VideoModel::stepHistory(bool redo)
{
    // A field being edited takes the command first, even during an export. Only without one does
    // the command reach the corrections, and those cannot be stepped while exporting.
    if (QWidget* field = editedField()) {
        fieldUndo(field, redo);
        return;
    }
    if (exporting_)
        return;
    // An unfinished gesture is ended first, so the history holds its result before it steps.
    closeGesture();
    const std::optional<VideoEditSnapshot> snapshot = redo ? editHistory_.redo() : editHistory_.undo();
    emit historyChanged();
    if (snapshot)
        restoreEdit(*snapshot);
}

// Writes the saved corrections straight into the clips without recordedEdit, so undo and redo add
// no steps of their own. Clips are matched by id, and one the snapshot does not know keeps its
// corrections.
void VideoModel::restoreEdit(const VideoEditSnapshot& snapshot)
{
    pause();
    for (VideoClip& clip : roll_) {
        const auto state = snapshot.clips.find(clip.id);
        if (state == snapshot.clips.end())
            continue;
        clip.recipe = state->second.recipe;
        clip.input = state->second.input;
    }
    emit rollChanged();
    if (snapshot.activeID && *snapshot.activeID != activeID_) {
        const auto found = std::find_if(roll_.begin(), roll_.end(),
                                        [&](const VideoClip& clip) { return clip.id == *snapshot.activeID; });
        if (found != roll_.end()) {
            setActiveID(*snapshot.activeID);
            // Moves to the start of the clip that becomes active again. For the third clip, after
            // clips of 4 s and 6 s, that is 10 s.
            seek(rollSeconds(roll_, static_cast<std::size_t>(found - roll_.begin())));
        }
    }
    setSelectedPreset(snapshot.selectedPreset);
    refreshComposition();
    scheduleSave();
}

void VideoModel::endTextEditing()
{
    if (QWidget* field = editedField())
        field->clearFocus();
}

std::string VideoModel::editName(ToolID tool, const std::optional<std::string>& key)
{
    return editName(ToolDefinitions::all(), tool, key);
}

std::string VideoModel::editName(const std::vector<ToolDefinition>& definitions, ToolID tool,
                                 const std::optional<std::string>& key)
{
    for (const ToolDefinition& definition : definitions) {
        if (definition.id != tool)
            continue;
        // A tool titled "Film" with a parameter titled "Grain" gives "Film · Grain". An unknown
        // key falls back to the tool's title.
        if (key)
            if (const ParameterSpec* parameter = definition.parameter(*key))
                return definition.title + " \u00B7 " + parameter->title;
        return definition.title;
    }
    // A tool without a definition is named by its identifier, with the first letter in upper case
    // and the rest in lower case: "toneCurve" would become "Tonecurve".
    std::string name(identifier(tool));
    for (std::size_t index = 0; index < name.size(); ++index) {
        // std::toupper and std::tolower are undefined for negative values other than EOF, which a
        // plain char can hold.
        const auto letter = static_cast<unsigned char>(name[index]);
        name[index] = static_cast<char>(index == 0 ? std::toupper(letter) : std::tolower(letter));
    }
    return name;
}

// --- Looks and presets ---------------------------------------------------------

EditRecipe VideoModel::preparedRecipe(const PresetItem& item) const
{
    // A user's look comes first and is returned with its own film settings; the profile is set
    // only on the factory and initial recipes below.
    for (const VideoLook& look : userLooks_)
        if (sameID(look.id, item.id))
            return look.recipe.fillingDefaults();
    EditRecipe prepared;
    // The item's own id is tried before its profile id, so a recipe made for this very preset wins
    // over the one shared by its profile.
    if (const auto factory = factories_.find(item.id); factory != factories_.end())
        prepared = factory->second.fillingDefaults();
    else if (const auto byProfile = factories_.find(item.profileID); byProfile != factories_.end())
        prepared = byProfile->second.fillingDefaults();
    else
        prepared = EditRecipe::initial();
    if (ToolState* film = prepared.state(ToolID::film)) {
        film->options["profileID"] = item.profileID;
        // Any profile but "original" switches the film tool on, since the prepared recipe may have
        // it off. For "original" the tool keeps the state the recipe gave it.
        if (item.profileID != "original")
            film->enabled = true;
    }
    return prepared;
}

void VideoModel::applyRecipe(EditRecipe prepared, const std::string& name, const std::string& presetID)
{
    endTextEditing();
    const EditRecipe current = recipe();
    // The crop belongs to the clip, not to the look. The current crop replaces the one in the
    // prepared recipe, and a clip without a crop state does not pick one up from the preset.
    const ToolState* crop = current.state(ToolID::crop);
    const std::optional<ToolState> keptCrop = crop ? std::optional<ToolState>(*crop) : std::nullopt;
    const std::string cropKey(identifier(ToolID::crop));
    if (keptCrop)
        prepared.tools[cropKey] = *keptCrop;
    else
        prepared.tools.erase(cropKey);
    recordedEdit(name, false, [&](VideoClip& clip) {
        clip.recipe = prepared;
        // Set inside the change, after the first snapshot, so undo returns to the previous preset
        // together with the previous recipe.
        setSelectedPreset(presetID);
    });
}

void VideoModel::applyPreset(const PresetItem& item)
{
    applyRecipe(preparedRecipe(item), "Preset \u00B7 " + item.name, item.id);
}

void VideoModel::applyLook(const VideoLook& look)
{
    applyRecipe(look.recipe.fillingDefaults(), "Preset \u00B7 " + look.name, look.id.text());
}

void VideoModel::saveLook()
{
    // A name of spaces alone saves nothing and leaves the sheet open.
    const QString name = lookName_.trimmed();
    if (name.isEmpty())
        return;
    std::vector<VideoLook> looks = userLooks_;
    looks.push_back({Uuid::random(), name.toStdString(), recipe()});
    setUserLooks(std::move(looks));
    setSaveLookSheet(false);
    setLookName({});
    writeLooks();
}

void VideoModel::writeLooks()
{
    // Before the start-up has read the stored looks, a write would replace
    // them with the few made since; it waits and then writes them all.
    if (!isInitialized_) {
        waitForInitialization([this] { writeLooks(); });
        return;
    }
    // A looks file that could not be read and is still in place holds the
    // user's looks: it is never replaced.
    if (looks_.fileUnsafe())
        return;
    persistence_->writeSnapshot(userLooks_, WorkspacePersistence::looksURL());
}

void VideoModel::importOrvelLooks(bool selectLibrary)
{
    const ModelTaskHandle task = looks_.begin();
    // The stored looks are loaded first.
    waitForInitialization([this, task, selectLibrary] {
        // Cancelled during the wait: the worker is never started, so its callback cannot finish
        // the task and it has to be finished here.
        if (task->isCancelled()) {
            task->finish();
            return;
        }
        std::set<Uuid> seen;
        for (const VideoLook& look : userLooks_)
            seen.insert(look.id);
        ModelTask::offThread(
            this,
            [io = documentIO_, task, seen = std::move(seen), profiles = profiles_]() mutable {
                return io->run(task->ioCancellation(), [&](IOJobCancellation& cancellation) {
                    return VideoLookImport::scan(std::move(seen), *profiles, cancellation);
                });
            },
            [this, task, selectLibrary](Outcome<VideoLookImport::Found> outcome) {
                task->finish();
                if (task->isCancelled())
                    return;
                if (outcome.error) {
                    if (!outcome.cancelled())
                        setError(QString::fromStdString(failureMessage(outcome.error)));
                    return;
                }
                std::size_t added = 0;
                // Merged into the looks as they are now, not as they were when the scan began, so
                // a look saved in the meantime is kept.
                std::vector<VideoLook> looks =
                    VideoLookImport::merged(userLooks_, std::move(outcome.value->looks), &added);
                if (added > 0)
                    setUserLooks(std::move(looks));
                writeLooks();
                setPresetSearch({});
                setCategory(QStringLiteral("All Films"));
                if (selectLibrary)
                    setPresetLibrary(userLooks_.empty() ? QStringLiteral("All Looks")
                                                        : QStringLiteral("My Presets"));
                // The import the application runs at start speaks only
                // when it brought looks; the user's own always answers.
                if (selectLibrary || added > 0)
                    setStatus(QStringLiteral("Imported %1 Orvel presets").arg(added));
                // Messages can accompany a successful import. They are shown together, one to a
                // line, even when looks were added.
                const std::vector<std::string>& messages = outcome.value->messages;
                if (!messages.empty()) {
                    QStringList lines;
                    for (const std::string& message : messages)
                        lines << QString::fromStdString(message);
                    setError(lines.join(QLatin1Char('\n')));
                }
            });
    });
}

// --- Copying and applying edits ------------------------------------------------

void VideoModel::copyEdits(const Uuid& from)
{
    // Ends typing and any open gesture before the clip is read, so the copy has the values the
    // user has just entered. An id that is not in the roll leaves the earlier copy in place.
    endTextEditing();
    closeGesture();
    const auto found =
        std::find_if(roll_.begin(), roll_.end(), [&](const VideoClip& clip) { return clip.id == from; });
    if (found != roll_.end())
        setCopiedEdits(VideoClipEditState{found->recipe, found->input});
}

void VideoModel::copyCurrentEdits()
{
    endTextEditing();
    closeGesture();
    if (activeID_)
        copyEdits(*activeID_);
}

void VideoModel::pasteEdits(const std::set<Uuid>& clips)
{
    if (copiedEdits_)
        applyEdits(*copiedEdits_, clips, "Paste Edits");
}

void VideoModel::applyToRoll()
{
    const VideoClip* clip = activeClip();
    if (!clip)
        return;
    // The active clip is among the targets too, but it receives its own values. The whole roll
    // changes in one undo step.
    std::set<Uuid> all;
    for (const VideoClip& each : roll_)
        all.insert(each.id);
    applyEdits({clip->recipe, clip->input}, all, "Apply to Film Roll");
}

void VideoModel::clearCurrentEdits()
{
    const VideoClip* clip = activeClip();
    if (!clip)
        return;
    // The input profile and the log2 conversion are kept, while the other input settings return to
    // their defaults. The whole recipe is replaced, so the crop is reset as well, unlike when a
    // preset is applied.
    VideoInputSettings input;
    input.profile = clip->input.profile;
    input.log2Conversion = clip->input.log2Conversion;
    applyEdits({EditRecipe::initial(), input}, {clip->id}, "Clear Edits");
}

void VideoModel::applyEdits(const VideoClipEditState& state, const std::set<Uuid>& targets,
                            const std::string& name)
{
    if (exporting_ || targets.empty())
        return;
    endTextEditing();
    closeGesture();
    // The state may be the copied one: kept apart from what changes below.
    const VideoClipEditState applied = state;
    const VideoEditSnapshot before = editSnapshot();
    for (VideoClip& clip : roll_) {
        if (!targets.contains(clip.id))
            continue;
        clip.recipe = applied.recipe;
        clip.input = applied.input;
    }
    // Only the corrections are compared. Pasting edits the targets already have adds no undo step
    // and leaves the selected preset alone.
    if (editSnapshot().clips == before.clips)
        return;
    emit rollChanged();
    // The selected preset follows the film profile now in the recipe. It is set before the second
    // snapshot is taken, so redo restores it along with the corrections.
    setSelectedPreset(recipe().option(ToolID::film, "profileID"));
    editHistory_.record(before, editSnapshot(), name);
    emit historyChanged();
    refreshComposition();
    scheduleSave();
}

} // namespace orvel
