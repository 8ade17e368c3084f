export interface LegalSection { title: string; paragraphs: string[] }
export interface LegalText { title: string; intro: string; sections: LegalSection[] }
export type LegalDoc = "privacy" | "terms";
export const LEGAL_DATE = "2026-08-17";

export const LEGAL: Record<"EN" | "UA", Record<LegalDoc, LegalText>> = {
  EN: {
    privacy: {
      title: "Privacy Policy",
      intro:
        "This notice explains what NORVALE Vuzi, the desktop companion application for drone fleet operators, and NORVALE Cloud, its workspace service, do with information about you and your drones. It covers the application on your workstation and the workspace service when NORVALE hosts it.",
      sections: [
        {
          title: "Who we are",
          paragraphs: [
            "NORVALE makes NORVALE Vuzi and runs NORVALE Cloud, the workspace service the application signs in to. When NORVALE hosts the workspace service, NORVALE is responsible for the account and workspace data described here.",
            "If your organisation runs its own copy of the workspace service, your organisation decides how that data is handled and is the one to contact about it. The application itself works the same way in both cases.",
          ],
        },
        {
          title: "What we collect",
          paragraphs: [
            "Account: your e-mail address, your password stored only as a salted hash (never in readable form), the 6-digit verification codes and password reset links we send you, and when they were issued and used.",
            "Workspace data and activity: workspace names, members with their roles and permissions, invitations, notifications, saved drone configurations, drone names, public drone addresses and the record of which software build each drone runs. The activity feed records actions taken in the workspace (for example who changed a configuration, installed a build or rebooted a drone, and when), so members can see what happened in their fleet.",
            "Drone data: the application reads telemetry, positions, camera pictures and configuration directly from drones on the networks your workstation can reach. This data goes from the drone to your workstation and isn’t sent to NORVALE, except what is kept in the workspace, such as a configuration you save or share, a drone name, a public address or the build a drone runs.",
          ],
        },
        {
          title: "What stays on your workstation",
          paragraphs: [
            "Your sign-in session and the workspace service token are kept in the application’s local storage on your workstation, for the session lifetime you choose when signing in. Signing out removes them; until then, anyone with access to your operating-system account could use them until they expire.",
            "Live telemetry, positions and the camera picture travel from the drone to the application window over your network. Operations you run on a drone, such as setting its passwords or public address, locking its SD card, rebooting it or shutting it down, are sent from your workstation straight to the drone.",
          ],
        },
        {
          title: "How we use it",
          paragraphs: [
            "We use account data to sign you in, verify your e-mail address, reset your password and send the messages the service needs to send, such as verification codes and workspace invitations.",
            "We use workspace data and the activity feed to provide the workspace: showing members the fleet, its configurations and builds, applying roles and permissions, and keeping a record of who did what. We don’t sell your data, use it for advertising or build profiles about you.",
          ],
        },
        {
          title: "Sharing and processors",
          paragraphs: [
            "Map tiles are loaded from a street-map tile service and a satellite imagery service. To draw the map, the application requests tiles for the area you are looking at, so those providers receive your workstation’s IP address and that area, which can show roughly where your fleet operates. Their own privacy terms apply to those requests.",
            "When NORVALE hosts the workspace service, we use hosting and e-mail delivery providers that process data only on our instructions. If your organisation self-hosts the service, account and workspace data stay on your organisation’s servers and NORVALE doesn’t receive them.",
            "When you open flight records, the application opens the customer portal in your system browser, where the portal’s own privacy notice applies. We disclose data to authorities only when the law requires it.",
          ],
        },
        {
          title: "How long we keep it",
          paragraphs: [
            "We keep account data while your account exists. When you delete your account, we delete its data within 30 days, unless the law requires us to keep something longer. Verification codes and password reset links are valid only for a short time and only once.",
            "Workspace data, including saved configurations and the activity feed, is kept while the workspace exists and is deleted when its owner deletes the workspace. What is kept on your workstation stays there until you sign out, the session expires or you remove the application.",
          ],
        },
        {
          title: "Security",
          paragraphs: [
            "Passwords are stored only as hashes, the application reaches the NORVALE-hosted workspace service over encrypted (HTTPS) connections, and access inside a workspace is limited by roles and permissions. Application updates are signed, and their signature is checked before they are installed.",
            "The application talks to drones over the local network in plain HTTP, which isn’t encrypted. Anyone on the same network may be able to see that traffic, including telemetry, camera pictures and passwords sent to drones, so work with drones only on networks you trust and control.",
            "No system is perfectly secure. If we learn of a breach that affects your data, we’ll tell you without undue delay.",
          ],
        },
        {
          title: "Your rights and contact",
          paragraphs: [
            "You can ask us for a copy of your data, ask us to correct or delete it, or object to how we use it. Depending on where you live, you can also complain to your data protection authority.",
            "Write to privacy@norvale.example. If your organisation self-hosts the workspace service, contact its administrator first, because NORVALE doesn’t hold that data.",
          ],
        },
      ],
    },
    terms: {
      title: "Terms of Service",
      intro:
        "These terms apply when you use NORVALE Vuzi and sign in to NORVALE Cloud. By creating an account or signing in, you accept them. If you use the application for an organisation, you accept them for that organisation as well.",
      sections: [
        {
          title: "The service",
          paragraphs: [
            "NORVALE Vuzi is a desktop companion application for operators of drone fleets. It finds drones on the networks your workstation can reach, shows them live with telemetry, map positions and the camera picture, runs operations on them, manages their configuration and installs software builds.",
            "NORVALE Cloud is the workspace service behind it: accounts, workspaces, members, roles, the activity feed and saved data. Your organisation may host its own copy of the service; in that case these terms cover the application, and your organisation’s own rules cover its service.",
          ],
        },
        {
          title: "Your account",
          paragraphs: [
            "Use a real e-mail address you control and a strong password you don’t use anywhere else. You are responsible for what is done with your account, including on workstations where you stay signed in; on shared computers, choose a short session lifetime and sign out when you’re done.",
            "Workspace owners and administrators decide who joins a workspace, which roles members hold and what they may do. If you think someone else has used your account, tell us at support@norvale.example.",
          ],
        },
        {
          title: "Acceptable use and operating drones lawfully and safely",
          paragraphs: [
            "Use the application only with drones and networks you are authorised to use. Don’t try to access other people’s drones or workspaces, get around roles and permissions, disrupt the service, or use it to break the law.",
            "You, the operator, stay responsible for flight safety and for following the aviation rules where you fly, including registration, licences, airspace restrictions and privacy rules for camera use. The application is a tool: the telemetry, positions and map imagery it shows can be late, inaccurate or missing, and they don’t replace your own judgement or a visual check.",
            "Operations such as a reboot, shutdown, password change or SD-card lock take effect on the drone immediately. Don’t run them on a drone in flight unless you are sure it is safe.",
          ],
        },
        {
          title: "Software builds and updates",
          paragraphs: [
            "Installing a software build changes what runs on the drone. Install only builds meant for that drone model, keep the drone powered and connected until the install finishes, and test it on the ground before flying. The workspace keeps a record of which build each drone runs.",
            "Application updates are signed by NORVALE and their signature is checked before they are installed; an update that fails the check isn’t installed. Keep the application up to date, because older versions may stop working with the workspace service.",
          ],
        },
        {
          title: "Availability and liability",
          paragraphs: [
            "We work to keep NORVALE Cloud available, but it may be interrupted by maintenance, failures or events outside our control, and we don’t promise that it will always be available or free of errors. If your organisation self-hosts the service, its availability is up to your organisation.",
            "To the extent the law allows, NORVALE isn’t liable for indirect losses, lost data, or damage resulting from operating drones, flights, or the operations and builds you run on drones. Nothing in these terms limits liability that can’t be limited by law, or your rights as a consumer.",
          ],
        },
        {
          title: "Changes and contact",
          paragraphs: [
            "We may change the application, the service and these terms. If we change the terms in a way that matters, we’ll tell you in the application or by e-mail before the change takes effect; using the service after that means you accept the new terms. Each version carries the date it took effect.",
            "You can stop using the service and delete your account at any time. Questions about these terms: support@norvale.example.",
          ],
        },
      ],
    },
  },
  UA: {
    privacy: {
      title: "Політика конфіденційності",
      intro:
        "Ця політика пояснює, що NORVALE Vuzi — настільний застосунок-компаньйон для операторів флотів дронів — і NORVALE Cloud, його сервіс робочих просторів, роблять з інформацією про вас і ваші дрони. Вона стосується застосунку на вашій робочій станції та сервісу робочих просторів, коли його розміщує NORVALE.",
      sections: [
        {
          title: "Хто ми",
          paragraphs: [
            "NORVALE створює NORVALE Vuzi та забезпечує роботу NORVALE Cloud — сервісу робочих просторів, до якого входить застосунок. Коли сервіс розміщує NORVALE, саме NORVALE відповідає за описані тут дані облікових записів і робочих просторів.",
            "Якщо ваша організація розгортає власну копію сервісу робочих просторів, вона сама вирішує, як обробляти ці дані, і з питаннями щодо них слід звертатися до неї. Сам застосунок працює однаково в обох випадках.",
          ],
        },
        {
          title: "Що ми збираємо",
          paragraphs: [
            "Обліковий запис: ваша адреса електронної пошти, пароль, що зберігається лише як хеш із сіллю (ніколи в читабельному вигляді), 6-значні коди підтвердження та посилання для скидання пароля, які ми вам надсилаємо, а також час їх видачі й використання.",
            "Дані робочого простору та активність: назви робочих просторів, учасники з їхніми ролями та дозволами, запрошення, сповіщення, збережені конфігурації дронів, імена дронів, публічні адреси дронів і запис про те, яка збірка програмного забезпечення працює на кожному дроні. Стрічка активності фіксує дії в робочому просторі (наприклад, хто й коли змінив конфігурацію, встановив збірку чи перезавантажив дрон), щоб учасники бачили, що відбувається з їхнім флотом.",
            "Дані дронів: застосунок зчитує телеметрію, позиції, зображення з камери та конфігурацію безпосередньо з дронів у мережах, доступних вашій робочій станції. Ці дані надходять із дрона на вашу робочу станцію й не надсилаються до NORVALE, окрім того, що зберігається в робочому просторі, — наприклад, конфігурації, яку ви зберегли чи поширили, імені дрона, публічної адреси або збірки, що працює на дроні.",
          ],
        },
        {
          title: "Що залишається на вашій робочій станції",
          paragraphs: [
            "Ваш сеанс входу та токен сервісу робочих просторів зберігаються в локальному сховищі застосунку на вашій робочій станції протягом терміну дії сеансу, який ви обираєте під час входу. Вихід з облікового запису видаляє їх; доти будь-хто з доступом до вашого облікового запису в операційній системі може скористатися ними, поки не мине їхній термін дії.",
            "Телеметрія, позиції та зображення з камери в реальному часі передаються з дрона у вікно застосунку через вашу мережу. Операції на дроні — встановлення паролів чи публічної адреси, блокування SD-картки, перезавантаження або вимкнення — надсилаються з вашої робочої станції безпосередньо на дрон.",
          ],
        },
        {
          title: "Як ми використовуємо дані",
          paragraphs: [
            "Дані облікового запису потрібні нам, щоб ви могли увійти, підтвердити адресу електронної пошти та скинути пароль, а також щоб надсилати повідомлення, без яких сервіс не працює, як-от коди підтвердження та запрошення до робочих просторів.",
            "Дані робочого простору та стрічку активності ми використовуємо, щоб надавати сам робочий простір: показувати учасникам флот, його конфігурації та збірки, застосовувати ролі й дозволи та зберігати запис про те, хто що зробив. Ми не продаємо ваші дані, не використовуємо їх для реклами й не складаємо про вас профілів.",
          ],
        },
        {
          title: "Передавання даних і обробники",
          paragraphs: [
            "Тайли карти завантажуються із сервісу тайлів вуличної карти та із сервісу супутникових знімків. Щоб показати карту, застосунок запитує тайли для області, яку ви переглядаєте, тож ці постачальники отримують IP-адресу вашої робочої станції та цю область, а це може приблизно вказати, де працює ваш флот. До цих запитів застосовуються їхні власні правила конфіденційності.",
            "Коли сервіс робочих просторів розміщує NORVALE, ми користуємося послугами постачальників хостингу та доставки електронної пошти, які обробляють дані лише за нашими вказівками. Якщо ваша організація розміщує сервіс самостійно, дані облікових записів і робочих просторів залишаються на її серверах, і NORVALE їх не отримує.",
            "Коли ви відкриваєте записи польотів, застосунок відкриває клієнтський портал у системному браузері, де діє власна політика конфіденційності порталу. Ми розкриваємо дані органам влади лише тоді, коли цього вимагає закон.",
          ],
        },
        {
          title: "Як довго ми зберігаємо дані",
          paragraphs: [
            "Дані облікового запису ми зберігаємо, доки існує ваш обліковий запис. Коли ви видаляєте обліковий запис, ми видаляємо його дані протягом 30 днів, якщо закон не вимагає зберігати щось довше. Коди підтвердження та посилання для скидання пароля діють лише недовго й лише один раз.",
            "Дані робочого простору, зокрема збережені конфігурації та стрічка активності, зберігаються, доки існує робочий простір, і видаляються, коли його власник видаляє робочий простір. Дані на вашій робочій станції залишаються там, доки ви не вийдете з облікового запису, не мине термін дії сеансу або ви не видалите застосунок.",
          ],
        },
        {
          title: "Безпека",
          paragraphs: [
            "Паролі зберігаються лише як хеші, із сервісом робочих просторів, який розміщує NORVALE, застосунок зв’язується через зашифровані з’єднання (HTTPS), а доступ у межах робочого простору обмежено ролями та дозволами. Оновлення застосунку підписані, і їхній підпис перевіряється перед встановленням.",
            "З дронами застосунок обмінюється даними через локальну мережу за звичайним HTTP, без шифрування. Будь-хто в тій самій мережі може бачити цей трафік, зокрема телеметрію, зображення з камери та паролі, що надсилаються на дрони, тож працюйте з дронами лише в мережах, яким довіряєте й які контролюєте.",
            "Жодна система не захищена повністю. Якщо ми дізнаємося про витік, що стосується ваших даних, ми без зайвих зволікань повідомимо вас.",
          ],
        },
        {
          title: "Ваші права та контакти",
          paragraphs: [
            "Ви можете попросити нас надати копію ваших даних, виправити чи видалити їх або заперечити проти того, як ми їх використовуємо. Залежно від того, де ви живете, ви також можете подати скаргу до органу із захисту даних.",
            "Пишіть на privacy@norvale.example. Якщо сервіс робочих просторів розміщує ваша організація, спершу зверніться до її адміністратора, адже NORVALE цих даних не має.",
          ],
        },
      ],
    },
    terms: {
      title: "Умови використання",
      intro:
        "Ці умови діють, коли ви користуєтеся NORVALE Vuzi та входите до NORVALE Cloud. Створюючи обліковий запис або входячи до нього, ви їх приймаєте. Якщо ви користуєтеся застосунком від імені організації, ви приймаєте їх і від її імені.",
      sections: [
        {
          title: "Сервіс",
          paragraphs: [
            "NORVALE Vuzi — настільний застосунок-компаньйон для операторів флотів дронів. Він знаходить дрони в мережах, доступних вашій робочій станції, показує їх у реальному часі з телеметрією, позиціями на карті та зображенням з камери, виконує операції на дронах, керує їхньою конфігурацією та встановлює збірки програмного забезпечення.",
            "NORVALE Cloud — це сервіс робочих просторів, на який спирається застосунок: облікові записи, робочі простори, учасники, ролі, стрічка активності та збережені дані. Ваша організація може розміщувати власну копію сервісу; у такому разі ці умови стосуються застосунку, а сам сервіс регулюють правила вашої організації.",
          ],
        },
        {
          title: "Ваш обліковий запис",
          paragraphs: [
            "Використовуйте справжню адресу електронної пошти, до якої маєте доступ, і надійний пароль, який ви більше ніде не використовуєте. Ви відповідаєте за все, що робиться з вашим обліковим записом, зокрема на робочих станціях, де ви залишаєтеся в системі; на спільних комп’ютерах обирайте короткий термін дії сеансу й виходьте, коли закінчите роботу.",
            "Власники та адміністратори робочого простору вирішують, хто до нього приєднується, які ролі мають учасники та що вони можуть робити. Якщо вважаєте, що вашим обліковим записом скористався хтось інший, напишіть нам на support@norvale.example.",
          ],
        },
        {
          title: "Допустиме використання та законна й безпечна експлуатація дронів",
          paragraphs: [
            "Використовуйте застосунок лише з дронами та в мережах, на які маєте дозвіл. Не намагайтеся отримати доступ до чужих дронів чи робочих просторів, обійти ролі й дозволи, порушити роботу сервісу або використати його для порушення закону.",
            "Ви як оператор залишаєтеся відповідальним за безпеку польотів і дотримання авіаційних правил там, де літаєте, зокрема щодо реєстрації, посвідчень, обмежень повітряного простору та приватності під час зйомки камерою. Застосунок — лише інструмент: телеметрія, позиції та картографічні знімки, які він показує, можуть запізнюватися, бути неточними або відсутніми, і вони не замінюють вашого власного судження та візуального контролю.",
            "Такі операції, як перезавантаження, вимкнення, зміна пароля чи блокування SD-картки, виконуються на дроні негайно. Не запускайте їх на дроні в польоті, якщо не впевнені, що це безпечно.",
          ],
        },
        {
          title: "Збірки програмного забезпечення та оновлення",
          paragraphs: [
            "Встановлення збірки програмного забезпечення змінює те, що працює на дроні. Встановлюйте лише збірки, призначені для цієї моделі дрона, тримайте дрон увімкненим і під’єднаним до завершення встановлення та перевіряйте його на землі перед польотом. Робочий простір зберігає запис про те, яка збірка працює на кожному дроні.",
            "Оновлення застосунку підписані NORVALE, і їхній підпис перевіряється перед встановленням; оновлення, яке не пройшло перевірку, не встановлюється. Вчасно оновлюйте застосунок, адже старіші версії можуть перестати працювати із сервісом робочих просторів.",
          ],
        },
        {
          title: "Доступність і відповідальність",
          paragraphs: [
            "Ми дбаємо про доступність NORVALE Cloud, але його робота може перериватися через технічне обслуговування, збої чи обставини поза нашим контролем, і ми не обіцяємо, що він завжди буде доступним або працюватиме без помилок. Якщо ваша організація розміщує сервіс самостійно, за його доступність відповідає вона.",
            "У межах, дозволених законом, NORVALE не відповідає за непрямі збитки, втрату даних або шкоду, спричинену експлуатацією дронів, польотами чи операціями та збірками, які ви запускаєте на дронах. Ніщо в цих умовах не обмежує відповідальності, яку не можна обмежити за законом, і не обмежує ваших прав як споживача.",
          ],
        },
        {
          title: "Зміни та контакти",
          paragraphs: [
            "Ми можемо змінювати застосунок, сервіс і ці умови. Про суттєві зміни умов ми повідомимо в застосунку або електронною поштою до того, як вони набудуть чинності; продовжуючи користуватися сервісом після цього, ви приймаєте нові умови. Кожна версія містить дату, з якої вона діє.",
            "Ви можете будь-коли припинити користуватися сервісом і видалити свій обліковий запис. Запитання щодо цих умов надсилайте на support@norvale.example.",
          ],
        },
      ],
    },
  },
};
