// The program's map page. The program drives it through the functions below
// (movePosition, moveAddress, hideMarker, StereoShift, StereoShiftRet, HideNav,
// ShowNav) and reads the position last picked from the element "datalatlon"
// as "(latitude, longitude)". The query gives the start position: ?Geox=lat&Geoy=lon.
"use strict";

var tileUrl = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
var tileAttribution = '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a>';
var searchUrl = "https://nominatim.openstreetmap.org/search?format=json&limit=1&q=";

function number(text, limit) {
  if (text === null || !/^-?\d+(\.\d+)?$/.test(text)) return null;
  var v = parseFloat(text);
  return Math.abs(v) <= limit ? v : null;
}

var query = new URLSearchParams(window.location.search);
var startLat = number(query.get("Geox"), 90), startLon = number(query.get("Geoy"), 180);
var hasStart = startLat !== null && startLon !== null;

var map = L.map("map", { zoomControl: false, worldCopyJump: true });
var zoom = L.control.zoom({ position: "topleft" }).addTo(map);
var scale = L.control.scale({ imperial: false }).addTo(map);

// Drawn here, under the tiles: without a connection the map is still a
// latitude/longitude grid on which positions can be picked.
var Grid = L.GridLayer.extend({
  createTile: function (coords) {
    var tile = document.createElement("canvas");
    var size = this.getTileSize();
    tile.width = size.x;
    tile.height = size.y;
    var g = tile.getContext("2d");
    g.strokeStyle = "#9ab";
    g.strokeRect(0, 0, size.x, size.y);
    var nw = map.unproject(coords.scaleBy(size), coords.z);
    g.fillStyle = "#567";
    g.font = "10px monospace";
    g.fillText(nw.lat.toFixed(4) + ", " + L.Util.wrapNum(nw.lng, [-180, 180], true).toFixed(4), 4, 12);
    return tile;
  }
});
new Grid({ zIndex: 0 }).addTo(map);
var tiles = L.tileLayer(tileUrl, { maxZoom: 19, attribution: tileAttribution, zIndex: 1 }).addTo(map);

var marker = null;
var shift = 0;

function format(v) { return v.toFixed(7); }

function pick(lat, lon) {
  lon = L.Util.wrapNum(lon, [-180, 180], true);
  if (marker === null) marker = L.marker([lat, lon]).addTo(map);
  else marker.setLatLng([lat, lon]);
  if (!map.hasLayer(marker)) marker.addTo(map);
  document.getElementById("datalatlon").textContent = "(" + format(lat) + ", " + format(lon) + ")";
}

function say(text) { document.getElementById("message").textContent = text; }

function movePosition(lat, lon) {
  if (typeof lat !== "number" || typeof lon !== "number" || !isFinite(lat) || !isFinite(lon)) return;
  pick(lat, lon);
  map.setView([lat, lon], Math.max(map.getZoom() || 0, 15));
}

function moveAddress(text) {
  if (typeof text !== "string" || text.trim() === "") return;
  say("Recherche...");
  var stop = new AbortController();
  var timer = setTimeout(function () { stop.abort(); }, 10000);
  fetch(searchUrl + encodeURIComponent(text), { signal: stop.signal })
    .then(function (reply) {
      if (!reply.ok) throw new Error("HTTP " + reply.status);
      return reply.json();
    })
    .then(function (found) {
      clearTimeout(timer);
      if (!Array.isArray(found) || found.length === 0) { say("Adresse introuvable : " + text); return; }
      var lat = parseFloat(found[0].lat), lon = parseFloat(found[0].lon);
      if (!isFinite(lat) || !isFinite(lon)) { say("Adresse introuvable : " + text); return; }
      say("");
      movePosition(lat, lon);
    })
    .catch(function () {
      clearTimeout(timer);
      say("La recherche d'adresse demande une connexion Internet.");
    });
}

function hideMarker() {
  if (marker !== null) map.removeLayer(marker);
  document.getElementById("datalatlon").textContent = "";
}

function StereoShift(n) {
  shift = Number(n) || 0;
  map.panBy([shift, 0], { animate: false });
}

function StereoShiftRet() {
  map.panBy([-shift, 0], { animate: false });
  shift = 0;
}

function HideNav() { zoom.remove(); scale.remove(); }
function ShowNav() { zoom.addTo(map); scale.addTo(map); }

// The program hands over the tile and search addresses of its settings.
function setProviders(tileAddress, searchAddress) {
  if (typeof tileAddress === "string" && tileAddress !== "") tiles.setUrl(tileAddress);
  if (typeof searchAddress === "string" && searchAddress !== "") searchUrl = searchAddress;
}

map.on("click", function (e) { pick(e.latlng.lat, e.latlng.lng); });

if (hasStart) {
  map.setView([startLat, startLon], 15);
  pick(startLat, startLon);
} else {
  map.setView([20, 0], 2);
}
