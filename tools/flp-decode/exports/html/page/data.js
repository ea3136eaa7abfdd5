// The page's data (the JSON its writer put in script elements) and the
// small helpers every part uses.
function data(id) {
  var e = document.getElementById(id);
  return e ? JSON.parse(e.textContent) : null;
}
var summary = data('flp-summary'), log = data('flp-log'), layout = data('flp-layout');
var drawn = data('flp-fixes'), columns = data('flp-columns'), gaps = data('flp-gaps');
var fixes = drawn ? drawn.rows : [];
var picture = document.getElementById('picture'), port = document.getElementById('map-port');
var view = document.getElementById('map-view'), layer = document.getElementById('fixes');
var marks = document.getElementById('panel-marks'), tip = document.getElementById('tooltip');
var NS = picture.namespaceURI;
// A drawn fix is a row of values, named by the header flp-fixes holds
// (html_fixes.cpp writes both; schemas/html-fixes.schema.json): each
// field's place is looked up once, by its name.
function field(name) {
  var at = drawn ? drawn.fields.indexOf(name) : -1;
  if (drawn && at < 0) throw new Error('flp-fixes has no field ' + name);
  return at;
}
var INPUT = field('input'), RECORD = field('record'), INDEX = field('index');
var TIME = field('time'), LATITUDE = field('latitude'), LONGITUDE = field('longitude');
var ACCURACY = field('accuracy'), SPEED = field('speed'), X = field('x'), Y = field('y');
var COLUMN = field('column');
var elements = [], byKey = {}, notes = {};

function key(input, record, index) { return input + '/' + record + '/' + index; }
function svg(name, attributes, parent) {
  var e = document.createElementNS(NS, name);
  Object.keys(attributes).forEach(function (a) { e.setAttribute(a, attributes[a]); });
  if (parent) parent.appendChild(e);
  return e;
}
function element(name, text, parent) {
  var e = document.createElement(name);
  if (text !== undefined) e.textContent = text;
  if (parent) parent.appendChild(e);
  return e;
}
