// A control of a window, addressed by its id: the operations every kind shares. Kinds with more to
// offer (slider, combo box, list view, tree, progress bar, tab control) derive from it.
// A control never outlives its window's widgets: when the window is destroyed, its controls are too.
#pragma once

#include <memory>
#include <string>

#include "ui/toolkit/command.h"
#include "ui/toolkit/dialogtemplate.h"
#include "ui/toolkit/drawingtools.h"
#include "ui/toolkit/geometry.h"

class QObject;
class QWidget;

namespace toolkit {

class Window;

class Control {
  public:
    // Makes the widget for t, child of parent, at pixels; the right subclass for t's kind.
    static std::unique_ptr<Control> create(Window& owner, const ControlTemplate& t, QWidget* parent,
                                           const Rect& pixels);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    int id() const { return template_.id; }
    ControlKind kind() const { return template_.kind; }
    Window& owner() const { return owner_; }

    // Caption of buttons, labels and group boxes; content of edits and of an editable combo's field.
    void setText(const std::string& text);
    std::string text() const;
    void setChecked(bool checked);  // check boxes, push-like check boxes, radio buttons
    bool isChecked() const;
    void setEnabled(bool enabled);
    bool isEnabled() const;
    void setVisible(bool visible);
    bool isVisible() const;  // shown by its own flag (its window may be hidden)
    void setFocus();
    bool hasFocus() const;
    void setFont(const Font& font);
    void setTooltip(const std::string& text);
    std::string tooltip() const;

    // Rectangle in the window's client pixels; moving keeps the control's z-order.
    Rect rect() const;
    void setRect(const Rect& r);
    // A rectangle in this control's pixels, in its window's client pixels.
    Rect toWindow(const Rect& r) const;
    void raise();  // top of the z-order

    // Turns a button kind into another (push button, check box, radio button, push-like check box),
    // keeping id, place, caption, state of enabling and visibility, tooltip and font.
    bool setButtonKind(ControlKind kind);

    QWidget* widget() const;

    Control(Window& owner, const ControlTemplate& t, QWidget* widget);

  protected:
    // Connects the widget's user signals to the owner's notifications. Subclasses extend it.
    virtual void connectSignals();
    void notify(Notify code, int row = -1, int column = -1);
    void notifyScroll(int position);
    QObject* receiver() const { return receiver_.get(); }

    ControlTemplate template_;

  private:
    Window& owner_;
    struct Handle;  // a QPointer to the widget, which its parent widget owns
    std::unique_ptr<Handle> handle_;
    std::unique_ptr<QObject> receiver_;  // context of every connection: they end with the control
};

}  // namespace toolkit
