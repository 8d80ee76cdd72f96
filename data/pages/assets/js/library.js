/* Lumaview library page: the program calls createLibrary(data) with
 * data = {media: [{fname, id, title, desc}, ...]}, every field a string.
 * Choosing an entry asks the program to play it. */

'use strict';

/* Request arguments are split at '/', so a path travels with '#' instead. */
function libraryVideoArgument(fname) {
  return String(fname).split('/').join('#');
}

function libraryBaseName(path) {
  var parts = String(path).split(/[\\/]/);
  return parts[parts.length - 1] || String(path);
}

function libraryText(className, text) {
  var span = document.createElement('span');
  span.className = className;
  span.textContent = text;
  return span;
}

function libraryPlayIcon() {
  var ns = 'http://www.w3.org/2000/svg';
  var svg = document.createElementNS(ns, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('aria-hidden', 'true');
  var path = document.createElementNS(ns, 'path');
  path.setAttribute('d', 'M8 5v14l11-7z');
  svg.appendChild(path);
  var icon = document.createElement('span');
  icon.className = 'library-icon';
  icon.appendChild(svg);
  return icon;
}

function libraryItem(record) {
  var fname = record && record.fname != null ? String(record.fname) : '';
  var title = record && record.title ? String(record.title) : '';
  var desc = record && record.desc ? String(record.desc) : '';

  var button = document.createElement('button');
  button.type = 'button';
  button.className = 'library-item control';
  if (record && record.id != null) {
    button.setAttribute('data-id', String(record.id));
  }
  button.appendChild(libraryPlayIcon());

  var text = document.createElement('span');
  text.className = 'library-text';
  text.appendChild(libraryText('library-title', title || libraryBaseName(fname) || 'Untitled'));
  if (desc) {
    text.appendChild(libraryText('library-desc', desc));
  }
  if (fname && title) {
    text.appendChild(libraryText('library-file', libraryBaseName(fname)));
  }
  button.appendChild(text);

  if (fname) {
    button.addEventListener('click', function () {
      kiv('video/' + libraryVideoArgument(fname));
    });
    kivStareTarget(button);
  } else {
    button.disabled = true;
  }

  var item = document.createElement('li');
  item.appendChild(button);
  return item;
}

function createLibrary(data) {
  var list = document.getElementById('library');
  var empty = document.getElementById('library-empty');
  var count = document.getElementById('library-count');
  var media = data && Array.isArray(data.media) ? data.media : [];

  if (list) {
    while (list.firstChild) {
      list.removeChild(list.firstChild);
    }
    for (var i = 0; i < media.length; i++) {
      list.appendChild(libraryItem(media[i]));
    }
    list.hidden = media.length === 0;
  }
  if (empty) {
    empty.hidden = media.length !== 0;
  }
  if (count) {
    count.textContent = media.length === 0 ? '' : media.length === 1 ? '1 video' : media.length + ' videos';
  }
}
