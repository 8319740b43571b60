/* Lentiva stereo viewer: turns each <object class="lentiva-viewer"> of the page
   into a viewer of the pictures its parameters name. It composes by canvas
   drawing, clipping masks and SVG colour-matrix filters only, because browsers
   refuse pixel reads of pictures opened from disk. */
(function () {
  'use strict';

  var TYPES = ['Vision Parallèle', 'Vision Croisée', 'Dessus/Dessous', 'Rouge/Cyan', 'Rouge/Bleu', 'Rouge/Vert',
    'Anaglyphe couleur', 'Anaglyphe Dubois ', 'Demi-couleur', 'Jaune/Bleu (J/B)', 'Couleur (J/B)',
    'Demi-couleur (J/B)', 'Entrelaçage par ligne', 'Entrelaçage par colonne', 'Écran Sharp 3D LCD', 'TV 3D DLP',
    'Miroir à gauche', 'Miroir à droite', 'Miroir sur les deux côtés', 'Rirodazav', 'Image unique', 'Page-flip'];

  // Colour matrices (rows R, G, B of feColorMatrix) for the left and right eye.
  var GREY = '0.299 0.587 0.114 0 0';
  var NONE = '0 0 0 0 0';
  var RED = '1 0 0 0 0', GREEN = '0 1 0 0 0', BLUE = '0 0 1 0 0';
  function m(r, g, b) { return r + ' ' + g + ' ' + b + ' 0 0 0 1 0'; }
  var ANAGLYPH = {
    3: [m(GREY, NONE, NONE), m(NONE, GREY, GREY)],
    4: [m(GREY, NONE, NONE), m(NONE, NONE, GREY)],
    5: [m(GREY, NONE, NONE), m(NONE, GREY, NONE)],
    6: [m(RED, NONE, NONE), m(NONE, GREEN, BLUE)],
    7: [m('0.437 0.449 0.164 0 0', '-0.062 -0.062 -0.024 0 0', '-0.048 -0.050 -0.017 0 0'),
        m('-0.011 -0.032 -0.007 0 0', '0.377 0.761 0.009 0 0', '-0.026 -0.093 1.234 0 0')],
    8: [m(GREY, NONE, NONE), m(NONE, GREEN, BLUE)],
    9: [m(GREY, GREY, NONE), m(NONE, NONE, GREY)],
    10: [m(RED, GREEN, NONE), m(NONE, NONE, BLUE)],
    11: [m(RED, GREEN, NONE), m(NONE, NONE, GREY)]
  };

  function installFilters() {
    if (document.getElementById('lentiva-filters')) return;
    var ns = 'http://www.w3.org/2000/svg';
    var svg = document.createElementNS(ns, 'svg');
    svg.setAttribute('id', 'lentiva-filters');
    svg.setAttribute('width', '0');
    svg.setAttribute('height', '0');
    svg.style.position = 'absolute';
    Object.keys(ANAGLYPH).forEach(function (type) {
      ANAGLYPH[type].forEach(function (values, eye) {
        var f = document.createElementNS(ns, 'filter');
        f.setAttribute('id', 'lv-' + type + '-' + eye);
        f.setAttribute('color-interpolation-filters', 'sRGB');
        var c = document.createElementNS(ns, 'feColorMatrix');
        c.setAttribute('type', 'matrix');
        c.setAttribute('values', values);
        f.appendChild(c);
        svg.appendChild(f);
      });
    });
    document.body.appendChild(svg);
  }

  function params(object) {
    var p = {};
    var list = object.getElementsByTagName('param');
    for (var i = 0; i < list.length; i++) p[list[i].getAttribute('name').toLowerCase()] = list[i].getAttribute('value');
    return p;
  }

  function base() { return location.href.replace(/[^\/]*([?#].*)?$/, ''); }

  // The text of a list: read over http, or from its companion script when the
  // page was opened from disk.
  function loadText(name, done) {
    if (/^https?:$/.test(location.protocol)) {
      fetch(fileUrl(name)).then(function (r) { return r.text(); }).then(done, function () { done(''); });
      return;
    }
    var lists = window.lentivaLists || {};
    if (lists[name] !== undefined) { done(lists[name]); return; }
    var s = document.createElement('script');
    s.src = fileUrl(name + '.js');
    s.onload = function () { done((window.lentivaLists || {})[name] || ''); };
    s.onerror = function () { done(''); };
    document.head.appendChild(s);
  }

  // A field of a list line: the writer gives "%", ",", CR and LF as %25, %2C,
  // %0D and %0A; any other "%" is the character itself.
  var CODES = { '25': '%', '2c': ',', '0d': '\r', '0a': '\n' };
  function field(text) {
    return (text || '').replace(/%(25|2c|0d|0a)/gi, function (all, code) { return CODES[code.toLowerCase()]; });
  }

  function parseList(text) {
    var lines = text.split('\n').map(function (l) { return l.replace(/\r+$/, ''); }).filter(function (l) { return l; });
    var entries = [];
    if (lines[0] === 'L&R') {
      lines.slice(1).forEach(function (l) {
        var f = l.split(',').map(field);
        entries.push({ left: f[0], right: f[1], title: f[2], comment: f.slice(3).join(',') });
      });
    } else {
      lines.forEach(function (l) {
        var f = l.split(',').map(field);
        entries.push({ src: f[0], title: f[1], comment: f.slice(2).join(',') });
      });
    }
    return entries;
  }

  // The address of a file named in a list, relative to the page: each part of
  // the name percent-encoded, so that "#", "?", ":" or "%" stay part of the
  // name; a web or file address written by hand stays as it is.
  function fileUrl(name) {
    if (/^(https?|file):\/\//i.test(name)) return name;
    return name.split('/').map(encodeURIComponent).join('/');
  }

  function parseXml(text) {
    var doc = new DOMParser().parseFromString(text.replace(/^\uFEFF/, ''), 'application/xml');
    var entries = [];
    var photos = doc.getElementsByTagName('photo');
    function tag(p, n) { var e = p.getElementsByTagName(n)[0]; return e ? e.textContent : ''; }
    for (var i = 0; i < photos.length; i++) {
      var p = photos[i];
      if (tag(p, 'src_l')) entries.push({ left: tag(p, 'src_l'), right: tag(p, 'src_r'), title: '', comment: tag(p, 'comment') });
      else entries.push({ src: tag(p, 'src'), title: '', comment: tag(p, 'comment') });
    }
    return entries;
  }

  function loadImage(src, done) {
    var img = new Image();
    img.onload = function () { done(img); };
    img.onerror = function () { done(null); };
    img.src = fileUrl(src);
  }

  // The two eyes of an entry as drawable sources {image, x, y, w, h}.
  function loadEyes(entry, done) {
    if (entry.left !== undefined) {
      loadImage(entry.left, function (l) {
        loadImage(entry.right, function (r) {
          if (!l || !r) { done(null); return; }
          done([{ image: l, x: 0, y: 0, w: l.naturalWidth, h: l.naturalHeight },
                { image: r, x: 0, y: 0, w: r.naturalWidth, h: r.naturalHeight }]);
        });
      });
    } else {
      loadImage(entry.src, function (img) {
        if (!img) { done(null); return; }
        var half = Math.floor(img.naturalWidth / 2);
        done([{ image: img, x: 0, y: 0, w: half, h: img.naturalHeight },
              { image: img, x: img.naturalWidth - half, y: 0, w: half, h: img.naturalHeight }]);
      });
    }
  }

  function drawEye(ctx, eye, x, y, w, h, mirrorX, flipY) {
    ctx.save();
    ctx.translate(x + (mirrorX ? w : 0), y + (flipY ? h : 0));
    ctx.scale(mirrorX ? -1 : 1, flipY ? -1 : 1);
    ctx.drawImage(eye.image, eye.x, eye.y, eye.w, eye.h, 0, 0, w, h);
    ctx.restore();
  }

  // A mask pattern: rows (1), columns (2) or a checkerboard (3), odd cells opaque.
  function maskPattern(ctx, kind) {
    var c = document.createElement('canvas');
    c.width = kind === 1 ? 1 : 2;
    c.height = kind === 2 ? 1 : 2;
    var g = c.getContext('2d');
    g.fillStyle = '#000';
    if (kind === 1) g.fillRect(0, 1, 1, 1);
    else if (kind === 2) g.fillRect(1, 0, 1, 1);
    else { g.fillRect(1, 0, 1, 1); g.fillRect(0, 1, 1, 1); }
    return ctx.createPattern(c, 'repeat');
  }

  function Viewer(host, p, entries, width, height) {
    this.p = p;
    this.entries = entries;
    this.index = 0;
    this.type = Math.max(0, Math.min(21, parseInt(p.type || '0', 10) || 0));
    this.swap = p.swap === '1';
    this.flipPhase = 0;
    this.root = document.createElement('div');
    this.root.className = 'lentiva-viewer';
    this.root.style.cssText = 'display:inline-block;background:#000;color:#fff;font:13px sans-serif;text-align:center';
    var self = this;
    if (p.menu !== '0') this.root.appendChild(this.menuBar());
    this.canvas = document.createElement('canvas');
    this.canvas.width = width;
    this.canvas.height = height;
    this.canvas.style.display = 'block';
    this.canvas.tabIndex = 0;
    this.root.appendChild(this.canvas);
    this.caption = document.createElement('div');
    this.caption.style.minHeight = '1.4em';
    this.root.appendChild(this.caption);
    host.appendChild(this.root);
    this.canvas.addEventListener('keydown', function (e) { self.key(e); });
    this.canvas.addEventListener('click', function () { self.canvas.focus(); });
    var interval = parseInt(p.slideshow || '0', 10);
    this.interval = (interval > 0 ? interval : 5) * 1000;
    if (interval > 0) this.toggleSlideShow();
    window.lentivaViewer = this;
  }

  Viewer.prototype.menuBar = function () {
    var self = this, bar = document.createElement('div');
    bar.style.cssText = 'padding:2px;background:#333';
    function button(text, action) {
      var b = document.createElement('button');
      b.textContent = text;
      b.onclick = function () { action(); self.canvas.focus(); };
      bar.appendChild(b);
      return b;
    }
    button('<', function () { self.step(-1); });
    button('>', function () { self.step(1); });
    button('G/D', function () { self.swap = !self.swap; self.draw(); });
    var select = document.createElement('select');
    TYPES.forEach(function (t, i) { var o = document.createElement('option'); o.value = i; o.textContent = t; select.appendChild(o); });
    select.value = String(this.type);
    select.onchange = function () { self.setType(parseInt(select.value, 10)); };
    this.select = select;
    bar.appendChild(select);
    button('Diapo', function () { self.toggleSlideShow(); });
    button('Plein écran', function () { self.fullScreen(); });
    if (this.p.helpfile) button('Aide', function () { window.open(self.p.helpfile, '_blank'); });
    return bar;
  };

  Viewer.prototype.setType = function (type) {
    this.type = type;
    if (this.select) this.select.value = String(type);
    clearInterval(this.flipTimer);
    this.flipTimer = null;
    if (type === 21) {
      var self = this;
      this.flipTimer = setInterval(function () { self.flipPhase ^= 1; self.draw(); }, 120);
    }
    this.draw();
  };

  Viewer.prototype.toggleSlideShow = function () {
    var self = this;
    if (this.slideTimer) { clearInterval(this.slideTimer); this.slideTimer = null; return; }
    this.slideTimer = setInterval(function () { self.step(1); }, this.interval);
  };

  Viewer.prototype.fullScreen = function () {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (this.root.requestFullscreen) this.root.requestFullscreen();
  };

  Viewer.prototype.key = function (e) {
    var k = e.key;
    if (k === 'ArrowRight' || k === 'PageDown') this.step(1);
    else if (k === 'ArrowLeft' || k === 'PageUp') this.step(-1);
    else if (k === 'x' || k === 'X') { this.swap = !this.swap; this.draw(); }
    else if (k === ' ') this.toggleSlideShow();
    else if (k === 'f' || k === 'F') this.fullScreen();
    else if ((k === 's' || k === 'S') && this.p.savefile === 'Enable') this.saveOriginal();
    else if (k >= '0' && k <= '9') this.setType(parseInt(k, 10));
    else if (k === 'Escape' && this.onClose) this.onClose();
    else return;
    e.preventDefault();
  };

  // Key S: the original picture of the shown entry.
  Viewer.prototype.saveOriginal = function () {
    var entry = this.entries[this.index];
    if (!entry) return;
    var a = document.createElement('a');
    a.href = fileUrl(entry.src || entry.left);
    a.download = (entry.src || entry.left).replace(/^.*\//, '');
    document.body.appendChild(a);
    a.click();
    a.remove();
    if (entry.right) window.open(fileUrl(entry.right), '_blank');
  };

  Viewer.prototype.show = function (index) {
    var self = this;
    if (!this.entries.length) return;
    this.index = (index + this.entries.length) % this.entries.length;
    var entry = this.entries[this.index];
    this.caption.textContent = (entry.title ? entry.title + ' — ' : '') + (entry.comment || '');
    loadEyes(entry, function (eyes) {
      if (self.entries[self.index] !== entry) return;
      self.eyes = eyes;
      self.draw();
      if (self.onShown) self.onShown(self.index);
    });
  };

  Viewer.prototype.step = function (d) { this.show(this.index + d); };

  Viewer.prototype.draw = function () {
    var ctx = this.canvas.getContext('2d');
    var W = this.canvas.width, H = this.canvas.height;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalCompositeOperation = 'source-over';
    ctx.filter = 'none';
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, W, H);
    if (!this.eyes) return;
    var L = this.eyes[this.swap ? 1 : 0], R = this.eyes[this.swap ? 0 : 1];
    var t = this.type, ew = L.w, eh = L.h;
    var across = (t <= 1 || (t >= 16 && t <= 19)) ? 2 : 1, down = t === 2 ? 2 : 1;
    var s = Math.min(W / (ew * across), H / (eh * down));
    var w = Math.floor(ew * s), h = Math.floor(eh * s);
    var x0 = Math.floor((W - w * across) / 2), y0 = Math.floor((H - h * down) / 2);
    if (t === 0) { drawEye(ctx, L, x0, y0, w, h); drawEye(ctx, R, x0 + w, y0, w, h); }
    else if (t === 1) { drawEye(ctx, R, x0, y0, w, h); drawEye(ctx, L, x0 + w, y0, w, h); }
    else if (t === 2) { drawEye(ctx, L, x0, y0, w, h); drawEye(ctx, R, x0, y0 + h, w, h); }
    else if (t >= 16 && t <= 19) {
      var flip = t === 19;
      drawEye(ctx, L, x0, y0, w, h, t === 16 || t === 18, flip);
      drawEye(ctx, R, x0 + w, y0, w, h, t === 17 || t === 18, flip);
    } else if (ANAGLYPH[t]) {
      ctx.filter = 'url(#lv-' + t + '-0)';
      drawEye(ctx, L, x0, y0, w, h);
      ctx.globalCompositeOperation = 'lighter';
      ctx.filter = 'url(#lv-' + t + '-1)';
      drawEye(ctx, R, x0, y0, w, h);
      ctx.filter = 'none';
      ctx.globalCompositeOperation = 'source-over';
    } else if (t >= 12 && t <= 15) {
      drawEye(ctx, L, x0, y0, w, h);
      var off = document.createElement('canvas');
      off.width = W;
      off.height = H;
      var g = off.getContext('2d');
      drawEye(g, R, x0, y0, w, h);
      g.globalCompositeOperation = 'destination-in';
      g.fillStyle = maskPattern(g, t === 12 ? 1 : t === 15 ? 3 : 2);
      g.fillRect(0, 0, W, H);
      ctx.drawImage(off, 0, 0);
    } else if (t === 21) {
      drawEye(ctx, this.flipPhase ? R : L, x0, y0, w, h);
    } else {
      drawEye(ctx, L, x0, y0, w, h);
    }
  };

  function size(object, name, fallback) {
    var v = parseInt(object.getAttribute(name), 10);
    return v > 0 ? v : fallback;
  }

  function replaceObject(object) {
    var p = params(object);
    var kind = object.getAttribute('data-kind');
    var host = document.createElement('div');
    host.style.display = 'inline-block';
    object.parentNode.replaceChild(host, object);
    if (kind === 'image') {
      var v = new Viewer(host, p, [{ src: p.imgfile, title: '', comment: '' }], size(object, 'width', 880), size(object, 'height', 660));
      v.show(0);
      return;
    }
    if (kind === 'slideshow') { slideShow(host, p); return; }
    loadText(p.filelist, function (text) {
      var entries = parseList(text);
      if (kind === 'inline') {
        var viewer = new Viewer(host, p, entries, size(object, 'width', 880), size(object, 'height', 660));
        var first = 0;
        entries.forEach(function (e, i) { if (p.imgfile && (e.src || e.left).toLowerCase() === p.imgfile) first = i; });
        viewer.show(first);
      } else {
        sheet(host, p, entries, size(object, 'width', 720), size(object, 'height', 180));
      }
    });
  }

  // The thumbnail sheet: a click opens the viewer over the page (pop-ups get blocked).
  function sheet(host, p, entries, width, height) {
    var img = document.createElement('img');
    img.src = fileUrl(p.thumbnail || '');
    img.width = width;
    img.height = height;
    img.style.cursor = 'pointer';
    host.appendChild(img);
    var columns = Math.max(1, parseInt(p.thumbx || '1', 10));
    var rows = Math.max(1, parseInt(p.thumby || '1', 10));
    img.addEventListener('click', function (e) {
      var r = img.getBoundingClientRect();
      var col = Math.floor((e.clientX - r.left) * columns / r.width);
      var row = Math.floor((e.clientY - r.top) * rows / r.height);
      var index = row * columns + col;
      if (index >= entries.length) return;
      var layer = document.createElement('div');
      layer.style.cssText = 'position:fixed;left:0;top:0;right:0;bottom:0;background:rgba(0,0,0,0.85);display:flex;align-items:center;justify-content:center;z-index:10';
      document.body.appendChild(layer);
      var viewer = new Viewer(layer, p, entries, parseInt(p.fwidth || '880', 10), parseInt(p.fheight || '660', 10));
      viewer.onClose = function () { clearInterval(viewer.slideTimer); clearInterval(viewer.flipTimer); layer.remove(); };
      layer.addEventListener('click', function (ev) { if (ev.target === layer) viewer.onClose(); });
      viewer.show(index);
      viewer.canvas.focus();
    });
  }

  // The slide show: the whole window, the strip of thumbnails, comments.
  function slideShow(host, p) {
    host.style.cssText = 'display:block;width:100%;height:100%';
    loadText(p.xmlfile || 'data.xml', function (text) {
      var entries = parseXml(text);
      var strip = p.thumbnail !== 'no';
      var viewer = new Viewer(host, { type: '0', menu: '1', slideshow: '5', helpfile: '' }, entries,
        window.innerWidth, Math.max(100, window.innerHeight - (strip ? 80 : 50)));
      if (strip) {
        var bar = document.createElement('div');
        bar.style.cssText = 'white-space:nowrap;overflow-x:auto;background:#111';
        entries.forEach(function (e, i) {
          var cell = document.createElement('span');
          cell.style.cssText = 'display:inline-block;width:28px;height:28px;margin:1px;cursor:pointer;background:url("' +
            fileUrl(p.strip || 'thumbnail.jpg') + '") ' + (-28 * i) + 'px 0';
          cell.title = e.comment || e.src || e.left;
          cell.onclick = function () { viewer.show(i); };
          bar.appendChild(cell);
        });
        viewer.root.appendChild(bar);
      }
      viewer.onClose = function () { if (window.receive_from_flash) window.receive_from_flash(); };
      viewer.show(0);
      viewer.canvas.focus();
    });
  }

  function start() {
    installFilters();
    var objects = Array.prototype.slice.call(document.querySelectorAll('object.lentiva-viewer'));
    objects.forEach(replaceObject);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
