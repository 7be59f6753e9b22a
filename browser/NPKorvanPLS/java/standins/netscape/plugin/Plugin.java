// Compile-only stand-in for the browser's own class, never shipped: the members the
// plug-in's Java glue looks up.
package netscape.plugin;

import netscape.javascript.JSObject;

public class Plugin {
    int peer;
    JSObject window;

    public Plugin() {
    }

    public int getPeer() {
        return peer;
    }

    public void init() {
    }

    public void destroy() {
    }

    public boolean isActive() {
        return peer != 0;
    }

    public JSObject getWindow() {
        return window;
    }
}
