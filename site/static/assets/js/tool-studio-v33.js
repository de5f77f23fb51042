/* Vellumo tool studio (earlier version).
 * Kept only so that pages cached from the earlier site still show something useful: current pages
 * load a newer studio. It never calls the network; it tells the visitor to reload. */
(function () {
    'use strict';

    function el(tag, className, text) {
        var node = document.createElement(tag);
        if (className) node.className = className;
        if (text) node.textContent = text;
        return node;
    }

    function render() {
        var workspace = document.querySelector('.workspace[data-tool]');
        if (!workspace) return;

        var panel = el('div', 'prose');
        panel.setAttribute('role', 'status');
        panel.style.textAlign = 'center';

        panel.appendChild(el('h2', '', 'This page is out of date'));
        panel.appendChild(el('p', '',
            'Your browser kept an older copy of this page. Reload it to get the current version of the tool \u2014 your files stay on your device.'));

        var actions = el('p', '');
        actions.style.display = 'flex';
        actions.style.flexWrap = 'wrap';
        actions.style.gap = '10px';
        actions.style.justifyContent = 'center';

        var reload = el('button', 'btn primary', 'Reload page');
        reload.type = 'button';
        reload.addEventListener('click', function () {
            // A plain reload revalidates the page with the server, which is enough to replace
            // the cached copy that still points at this script.
            window.location.reload();
        });

        var home = el('a', 'btn secondary', 'Go to all PDF tools');
        home.href = '/';

        actions.appendChild(reload);
        actions.appendChild(home);
        panel.appendChild(actions);

        while (workspace.firstChild) workspace.removeChild(workspace.firstChild);
        workspace.appendChild(panel);
    }

    try {
        if (document.readyState === 'loading') {
            document.addEventListener('DOMContentLoaded', function () {
                try { render(); } catch (e) { /* an old page must never break because of this */ }
            });
        } else {
            render();
        }
    } catch (e) { /* same as above */ }
})();
