/* Home page behaviour: the tool search and the "Browse PDF tools" button. */
(function () {
  'use strict';

  var search = document.getElementById('toolSearch');
  if (search) {
    search.addEventListener('input', function () {
      var query = search.value.trim().toLowerCase();
      var cards = document.querySelectorAll('.tool-card');
      for (var i = 0; i < cards.length; i++) {
        var text = cards[i].getAttribute('data-search') || '';
        cards[i].style.display = query === '' || text.indexOf(query) !== -1 ? 'block' : 'none';
      }
    });
  }

  var triggers = document.querySelectorAll('[data-scroll-tools]');
  for (var j = 0; j < triggers.length; j++) {
    triggers[j].addEventListener('click', function () {
      var target = document.getElementById('all-tools');
      if (target) {
        target.scrollIntoView({ behavior: 'smooth', block: 'start' });
      }
    });
  }
})();
